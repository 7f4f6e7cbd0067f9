/*
 * Reads decimal numbers out of text and writes doubles back as text. scanDecimal scans a sign,
 * digits, a point and an exponent by hand, stopping at the first character that is not part of a
 * number, then gives exactly that span to from_chars. When from_chars finds the span out of range,
 * overflows decides between infinity and zero. readBoxReal wraps scanDecimal, while readBoxInteger
 * reads its own digits and clamps them to the int range.
 */
#include "core/number_text.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Decimal exponent of the first significant digit of a number that
// from_chars found out of range: above 0 means too large, else too small.
bool overflows(const char* digits, const char* mantissaEnd, int64_t exponent) {
  // Leading zeros are skipped: for "00012.5" integerDigits is 3 and leading is 2, while for
  // "0.004" leading is -3, and with an exponent of -400 the sum is -403, an underflow.
  int64_t leading = 0;  // position of the first non-zero digit relative to the point
  bool beforePoint = true;
  int64_t integerDigits = 0;
  int64_t zerosAfterPoint = 0;
  for (const char* p = digits; p < mantissaEnd; ++p) {
    if (*p == '.') {
      beforePoint = false;
      continue;
    }
    if (beforePoint) {
      if (integerDigits > 0 || *p != '0') ++integerDigits;
    } else if (integerDigits == 0) {
      if (*p != '0') break;
      ++zerosAfterPoint;
    }
  }
  leading = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
  return leading + exponent > 0;
}

}  // namespace

Status scanDecimal(const char* text, const char* end, double* value) {
  *value = 0.0;
  const char* p = text;
  // The scan ends at `end` or at a terminating zero, whichever comes first.
  auto more = [&](const char* q) { return q < end && *q != '\0'; };
  while (more(p) && isSpace(*p)) ++p;
  bool negative = false;
  if (more(p) && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  int64_t count = 0;
  while (more(p) && isDigit(*p)) ++p, ++count;
  if (more(p) && *p == '.') {
    ++p;
    while (more(p) && isDigit(*p)) ++p, ++count;
  }
  // No digits at all, as in "-" or ".", reads as 0 with kOk.
  if (count == 0) return Status::kOk;
  const char* mantissaEnd = p;
  int64_t exponent = 0;
  if (more(p) && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (more(q) && (*q == '+' || *q == '-')) {
      negativeExponent = *q == '-';
      ++q;
    }
    if (more(q) && isDigit(*q)) {
      while (more(q) && isDigit(*q)) {
        // The cap keeps a long run of exponent digits from overflowing int64, while any huge
        // exponent still stays out of range.
        if (exponent < 1000000000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (negativeExponent) exponent = -exponent;
      // An e with no digits after it is left outside the number, so "3e" reads as 3.
      p = q;
    }
  }
  double magnitude = 0.0;
  std::from_chars_result r = std::from_chars(digits, p, magnitude, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (overflows(digits, mantissaEnd, exponent)) {
      *value = negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
      return Status::kRejected;
    }
    // An underflow reads as zero with its sign kept, so "-1e-400" gives -0.0 with kOk.
    magnitude = 0.0;
  } else if (r.ec != std::errc() || r.ptr != p) {
    return Status::kOk;  // cannot happen after the scan above; read as no number
  }
  *value = negative ? -magnitude : magnitude;
  return Status::kOk;
}

int readBoxInteger(const char* text) {
  const char* p = text;
  while (*p != '\0' && isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  int64_t magnitude = 0;
  while (isDigit(*p)) {
    // Digits stop adding once past INT_MAX + 1, so magnitude stays inside int64 but above the
    // clamp: "99999999999" gives INT_MAX and "-2147483648" gives INT_MIN.
    if (magnitude <= int64_t{INT_MAX} + 1) magnitude = magnitude * 10 + (*p - '0');
    ++p;
  }
  if (negative) return magnitude > int64_t{INT_MAX} ? INT_MIN : static_cast<int>(-magnitude);
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

double readBoxReal(const char* text) {
  double value = 0.0;
  // Beyond the range of a double the value is the infinity of its sign,
  // as atof gives it.
  (void)scanDecimal(text, text + std::strlen(text), &value);
  return value;
}

std::string formatGeneral(double value, int precision) {
  char text[64];
  // Precision counts significant digits: 0.1 at 3 gives "0.1", 123456.0 at 3 gives "1.23e+05".
  std::to_chars_result r =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  return std::string(text, r.ptr);
}
