// The system interface on Windows, its process and console half: the
// arguments in UTF-8, the console's lines written as characters, the user's
// language and the errors' texts.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/system_io.h"
#include "core/system_windows.h"

void prepareProcess() {
  // Without a console both calls fail, which is harmless.
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide[i], -1).c_str());
  LocalFree(wide);
  return arguments;
}

bool standardErrorIsTerminal(int* columns) {
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  *columns = 80;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info) && info.srWindow.Right > info.srWindow.Left) {
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
  }
  return true;
}

void writeText(std::FILE* stream, const std::string& text) {
  const HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::wstring wide;
  if ((stream != stdout && stream != stderr) || !GetConsoleMode(h, &mode) ||
      !utf16Of(text, &wide)) {
    (void)std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  // The C library hands a console the bytes in a way the console reads in
  // its own code page (Wine's byte by byte); the wide call has no such doubt.
  std::fflush(stream);
  DWORD done = 0;
  WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
}

void showTerminalLine(const std::string& line) {
  // The console's own calls rather than control sequences, which a console
  // takes only when asked to, one older than Windows 10 (and Wine's) not at
  // all; and in UTF-16, whatever the console's code page.
  std::fflush(stderr);
  const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info)) return;
  const COORD start = {0, info.dwCursorPosition.Y};
  DWORD done = 0;
  FillConsoleOutputCharacterW(h, L' ', static_cast<DWORD>(info.dwSize.X), start, &done);
  SetConsoleCursorPosition(h, start);
  std::wstring wide;
  if (utf16Of(line, &wide) && !wide.empty()) {
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
  }
}

bool userLanguageIsJapanese() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    if (std::strncmp(value, "ja", 2) == 0) return true;
    break;
  }
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

std::string systemErrorText(int error) {
  // The C library's texts differ from Linux's and know nothing of the
  // POSIX values; these are Linux's, so both systems say the same.
  static const struct {
    int error;
    const char* text;
  } kTexts[] = {
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EBUSY, "Device or resource busy"},
      {EEXIST, "File exists"},
      {ENOSPC, "No space left on device"},
      {ENOMEM, "Cannot allocate memory"},
      {ENAMETOOLONG, "File name too long"},
      {ENOTDIR, "Not a directory"},
      {EISDIR, "Is a directory"},
      {EINVAL, "Invalid argument"},
      {EIO, "Input/output error"},
      {EROFS, "Read-only file system"},
      {EFBIG, "File too large"},
      {EXDEV, "Invalid cross-device link"},
      {EMLINK, "Too many links"},
      {ELOOP, "Too many levels of symbolic links"},
      {EOPNOTSUPP, "Operation not supported"},
  };
  for (const auto& t : kTexts)
    if (t.error == error) return t.text;
  return std::strerror(error);
}
