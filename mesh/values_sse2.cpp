// The SSE2 forms of the value kernels (mesh/value_forms.h): the quick
// reading of a value's common shapes, the memo's keys and the same-text
// check, 16 bytes at a time.
#include <immintrin.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "mesh/byte_bits.h"
#include "mesh/number_digits.h"
#include "mesh/value_forms.h"

namespace {

// Bit k set when at[k] is a decimal digit, for the 32 bytes from `at`.
[[gnu::target("sse2")]] uint64_t digitMask(const unsigned char* at) {
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i low = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), zero);
  const __m128i high =
      _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), zero);
  const unsigned lowMask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(low, nine), low)));
  const unsigned highMask =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(high, nine), high)));
  return lowMask | static_cast<uint64_t>(highMask) << 16;
}

// mask[n]: n bytes of 0xFF, then zeros, 32 bytes in all.
struct LeadingBytes {
  unsigned char mask[kValueMemoWindow + 1][kValueMemoWindow];
};

constexpr LeadingBytes makeLeadingBytes() {
  LeadingBytes t{};
  for (int n = 0; n <= kValueMemoWindow; ++n) {
    for (int k = 0; k < n; ++k) t.mask[n][k] = 0xFF;
  }
  return t;
}

constexpr LeadingBytes kLeadingBytes = makeLeadingBytes();

// The memo's key of the text at `text` (mesh/value_forms.h): both halves
// looked at for a CR at once, and the bytes after it cleared with a mask.
[[gnu::target("sse2")]] inline bool makeKeySse2(const unsigned char* text, unsigned char* key) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
  const __m128i cr = _mm_set1_epi8('\r');
  const uint32_t crs = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, cr))) |
                       static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, cr))) << 16;
  if (crs == 0) return false;
  // Bytes up to the first CR, that CR included.
  const unsigned char* keep = kLeadingBytes.mask[lowestBit(crs) + 1];
  _mm_store_si128(reinterpret_cast<__m128i*>(key),
                  _mm_and_si128(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep))));
  _mm_store_si128(
      reinterpret_cast<__m128i*>(key + 16),
      _mm_and_si128(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + 16))));
  return true;
}

}  // namespace

// Blanks after the LF (up to 16), a sign, up to 8 digits, a point and
// digits (30 characters in all), an exponent of up to 3 digits. A mantissa
// and power of ten that exactQuotient takes are converted here, other
// numbers of that shape by the from_chars call scanDecimal makes. The 64
// bytes from `text` lie within the 255 of a value's text.
[[gnu::target("sse2")]] bool quickValueSse2(const unsigned char* text, double* value) {
  if (!kWordDigits) return false;
  const unsigned char* p = text + (*text == '\n');
  for (int blanks = 0; blanks < 16 && *p == ' '; ++blanks) ++p;
  const bool negative = *p == '-';
  p += (*p == '-') | (*p == '+');
  const uint64_t others = ~digitMask(p);  // bits 32 up set
  const int n = lowestBit(others);
  if (n > 8) return false;
  const unsigned char* q = p + n;
  const unsigned char* fraction = q + 1;
  int f = 0;
  if (*q == '.') {
    f = lowestBit(others >> (n + 1));
    if (n + 1 + f >= 32) return false;  // digits may go on past the window
    q = fraction + f;
  }
  if (n + f == 0) return false;
  int64_t exponent = 0;
  const unsigned char* numberEnd = shortExponent(q, &exponent);
  if (numberEnd == nullptr) return false;
  double v = 0.0;
  bool done = false;
  if (n + f <= 19 && f <= 16) {
    uint64_t m = digitsValue(loadWord(p), n);
    if (f <= 8) {
      m = m * kIntegerPowers[f] + digitsValue(loadWord(fraction), f);
    } else {
      m = m * kIntegerPowers[8] + digitsValue(loadWord(fraction), 8);
      m = m * kIntegerPowers[f - 8] + digitsValue(loadWord(fraction + 8), f - 8);
    }
    done = m == 0 || exactQuotient(m, exponent - f, &v);
  }
  if (!done) {
    // Too many digits for one rounding: the conversion scanDecimal makes,
    // over the very characters it would pass (no sign, no blanks).
    const char* first = reinterpret_cast<const char*>(p);
    const char* last = reinterpret_cast<const char*>(numberEnd);
    std::from_chars_result r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;
  }
  if (negative) v = -v;
  *value = snapTiny(v);
  return true;
}

[[gnu::target("sse2")]] Status memoLookupsSse2(ValueMemo* memo, const unsigned char* data,
                                               int64_t length, const int64_t* positions, int count,
                                               double* values) {
  return memoLookups<makeKeySse2>(memo, data, length, positions, count, values);
}

// Both texts 16 bytes at a time: equal up to the first CR of x, that CR
// included.
[[gnu::target("sse2")]] bool sameTextSse2(const unsigned char* x, const unsigned char* y) {
  const __m128i cr = _mm_set1_epi8('\r');
  for (int at = 0; at < kValueMemoWindow; at += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at));
    const unsigned differ =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
    const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr)));
    if (crs != 0) {
      // Every byte up to the first CR, that CR included.
      const unsigned upTo = (crs & (0u - crs)) * 2 - 1;
      return (differ & upTo) == 0;
    }
    if (differ != 0) return false;
  }
  return false;
}
