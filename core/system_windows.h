// What the Windows implementation of the system interface shares between
// its files (core/system_io_windows.cpp, core/system_terminal_windows.cpp):
// the conversions between Orvalis's UTF-8 and Windows' UTF-16. Built on
// Windows only.
#pragma once

#include <string>

// `length` UTF-16 units of `text` (-1: up to its NUL, which is then kept)
// in UTF-8.
std::string utf8Of(const wchar_t* text, int length);

// The UTF-8 text in UTF-16; false (with *wide empty) when it is not UTF-8.
bool utf16Of(const std::string& text, std::wstring* wide);
