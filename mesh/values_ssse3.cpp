// The SSSE3 form of the quick reading of a value (mesh/value_forms.h): the
// shortest shapes with a handful of vector operations, then the SSE2 form.
#include <immintrin.h>

#include <cstdint>

#include "mesh/byte_bits.h"
#include "mesh/number_digits.h"
#include "mesh/value_forms.h"

namespace {

// Shuffles for the 16 bytes of a value's digits: kCloseGap[n] moves the
// bytes after position n down by one, over the point; kRightAlign[t] puts
// the first t bytes at the end of the 16 and zeros before them (0x80 clears
// a lane).
struct DigitShuffles {
  unsigned char closeGap[17][16];
  unsigned char rightAlign[17][16];
};

constexpr DigitShuffles makeDigitShuffles() {
  DigitShuffles s{};
  for (int n = 0; n <= 16; ++n) {
    for (int i = 0; i < 16; ++i) {
      s.closeGap[n][i] = static_cast<unsigned char>(i < n ? i : (i + 1 < 16 ? i + 1 : 0x80));
      const int from = i - (16 - n);
      s.rightAlign[n][i] = static_cast<unsigned char>(from >= 0 ? from : 0x80);
    }
  }
  return s;
}

constexpr DigitShuffles kDigitShuffles = makeDigitShuffles();

// The most common shape of all, read with a handful of vector operations:
// the LF, no blank, a sign, digits with at most one point (15 digits at most,
// the whole within 16 bytes), an exponent of up to 3 digits. The mantissa
// and the power of ten are those quickValueSse2 finds, converted the same
// way, so the double is the same. False for anything else. At least 64
// bytes from `text` must be readable.
[[gnu::target("ssse3")]] bool shortValue(const unsigned char* text, double* value) {
  if (!kDoubleArithmetic || *text != '\n') return false;
  const unsigned char* p = text + 1;
  const bool negative = *p == '-';
  p += (*p == '-') | (*p == '+');
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const unsigned digits = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
  const unsigned others = ~digits;  // bits 16 up set
  const int n = lowestBit(others);
  int f = 0;
  int end = n;  // first byte after the digits
  if (p[n] == '.') {
    f = lowestBit(others >> (n + 1));
    end = n + 1 + f;
  }
  const int total = n + f;
  // The digits must end inside the 16 bytes, and be at most 15.
  if (total == 0 || end >= 16 || total > 15) return false;
  int64_t exponent = 0;
  if (shortExponent(p + end, &exponent) == nullptr) return false;
  __m128i packed = d;
  if (end != n) {
    packed = _mm_shuffle_epi8(
        packed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigitShuffles.closeGap[n])));
  }
  packed = _mm_shuffle_epi8(
      packed, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kDigitShuffles.rightAlign[total])));
  // Pairs, fours, eights of digits, most significant first.
  const __m128i pairs = _mm_maddubs_epi16(packed, _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  const uint64_t high = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const uint64_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  const uint64_t m = high * 100000000u + low;
  double v = 0.0;
  if (m != 0 && !exactQuotient(m, exponent - f, &v)) return false;
  if (negative) v = -v;
  *value = snapTiny(v);
  return true;
}

}  // namespace

[[gnu::target("ssse3")]] bool quickValueSsse3(const unsigned char* text, double* value) {
  return shortValue(text, value) || quickValueSse2(text, value);
}
