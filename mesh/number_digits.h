// Helpers of the value readers (mesh/number_parse.cpp and the quick forms
// of mesh/value_forms.h): digits read eight at a time, the one rounding
// that turns a mantissa and a power of ten into the double, and the short
// exponent.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "mesh/byte_bits.h"

// A value's text is what fits a 255-byte copy, counted from the LF that ends
// its group-code line.
constexpr int64_t kValueTextBytes = 255;

// The quick conversions are exact only when a double operation rounds
// straight to double.
constexpr bool kDoubleArithmetic = FLT_EVAL_METHOD == 0;

// Eight digits at a time: the bytes are loaded as one little-endian word,
// first byte lowest.
constexpr bool kWordDigits = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t kIntegerPowers[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

inline uint64_t loadWord(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Value of the first n (0 to 8) bytes of the word, all digits.
inline uint64_t digitsValue(uint64_t word, int n) {
  static constexpr uint64_t kFirstBytes[] = {0,
                                             0xFFull,
                                             0xFFFFull,
                                             0xFFFFFFull,
                                             0xFFFFFFFFull,
                                             0xFFFFFFFFFFull,
                                             0xFFFFFFFFFFFFull,
                                             0xFFFFFFFFFFFFFFull,
                                             ~0ull};
  // Borrows of the subtraction run only into the bytes after the digits,
  // which the mask drops. The digits then move to the top so that the word
  // reads as eight digits with leading zeros (two shifts: n may be 0).
  uint64_t d = (word - 0x3030303030303030ull) & kFirstBytes[n];
  const int shift = 4 * (8 - n);
  d = (d << shift) << shift;
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return d;
}

// Exact double of mantissa x 10^power when one rounding gives it: a mantissa
// of at most 2^53 times or divided by an exact power of ten up to 10^22 is
// one correctly rounded operation, the very double scanDecimal gives.
inline bool exactQuotient(uint64_t mantissa, int64_t power, double* value) {
  if (!kDoubleArithmetic || mantissa > (uint64_t{1} << 53) || power < -22 || power > 22) {
    return false;
  }
  const double m = static_cast<double>(mantissa);
  *value = power < 0 ? m / kPowersOfTen[-power] : m * kPowersOfTen[power];
  return true;
}

// The short exponent that may follow a number's digits at q: e or E, an
// optional sign and up to 3 digits (none reads as 0). Returns where the
// number's text ends (q when there is no exponent), or nullptr for a longer
// exponent.
inline const unsigned char* shortExponent(const unsigned char* q, int64_t* exponent) {
  *exponent = 0;
  if ((*q | 0x20) != 'e') return q;
  const unsigned char* numberEnd = q;
  const unsigned char* r = q + 1;
  const bool negative = *r == '-';
  r += (*r == '-') | (*r == '+');
  for (int k = 0; isDigit(*r); ++k, ++r) {
    if (k == 3) return nullptr;
    *exponent = *exponent * 10 + (*r - '0');
    numberEnd = r + 1;
  }
  if (negative) *exponent = -*exponent;
  return numberEnd;
}

// v with values strictly between -0.0001 and 0.0001 snapped to +0.0, as
// every value is stored.
inline double snapTiny(double v) {
  return v > -0.0001 && v < 0.0001 ? 0.0 : v;
}
