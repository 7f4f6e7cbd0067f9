// Decimal text in and out, the same in every locale.
//
// The window toolkit sets the process locale from the environment, so the C
// library's strtod, atof and printf("%g") may expect or write a decimal
// comma. Everything here reads and writes a decimal point whatever the
// locale is.
#pragma once

#include <string>

#include "core/status.h"

// Reads a decimal number from the text [text, end), which also ends at a NUL:
// leading white space, an optional sign, digits with an optional decimal
// point, an optional exponent (e or E, an optional sign, digits). Reading
// stops at the first byte that cannot continue the number. No inf, nan or
// hexadecimal forms. Returns kOk with *value set (0.0 when no number begins
// there; a value too small for a double reads as 0 with its sign), or kRejected when
// the number lies beyond the range of a double (*value is then the infinity of
// its sign).
Status scanDecimal(const char* text, const char* end, double* value);

// An edit box's text read as an integer the way atoi does; a number beyond
// the int range reads as the nearest int.
int readBoxInteger(const char* text);

// An edit box's text read as a real number the way atof does (the decimal
// grammar of scanDecimal; beyond the range of a double: an infinity).
double readBoxReal(const char* text);

// `value` written as printf's "%.<precision>g" writes it in the C locale.
std::string formatGeneral(double value, int precision);
