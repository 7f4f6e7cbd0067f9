#include "mesh/line_walk.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "mesh/byte_bits.h"

namespace {

// True when the line ending at the CR at i may matter to an entity: its last
// three bytes could be a corner group code (" 10", "\n10", ... "\n33"), or it
// could read 0 (a 0 after no digit, or trailing blanks). data[i - 3] must be
// readable.
bool mayMatter(const unsigned char* data, int64_t i) {
  const unsigned char units = data[i - 1];
  const unsigned char tens = data[i - 2];
  const unsigned char lead = data[i - 3];
  const bool corner = (lead == ' ' || lead == '\n') && static_cast<unsigned>(tens - '1') < 3 &&
                      static_cast<unsigned>(units - '0') < 4;
  const bool zero = (units == '0' && !isDigit(tens)) || units == ' ' || units == '\t';
  return corner || zero;
}

// CRs of the 64 bytes from at, and the lines that may matter. An SSE2 and
// an AVX2 form; the one the processor runs best is chosen once.
using LinesMask = BlockLines (*)(const unsigned char* at);

// at[-3] must be readable.
BlockLines linesBytes(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int k = 0; k < 64; ++k) {
    if (at[k] != '\r') continue;
    lines.crs |= uint64_t{1} << k;
    if (mayMatter(at, k)) lines.wanted |= uint64_t{1} << k;
  }
  return lines;
}

#if defined(__SSE2__)
// Per byte: a CR; the three bytes before it a corner code ([blank or LF],
// 1 to 3, 0 to 3); or before it a 0 after no digit, a blank or a tab.
BlockLines linesSse2(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int part = 0; part < 4; ++part) {
    const unsigned char* b = at + 16 * part;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 2));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 3));
    const __m128i isCr = _mm_cmpeq_epi8(c0, _mm_set1_epi8('\r'));
    const __m128i units = _mm_sub_epi8(c1, _mm_set1_epi8('0'));
    const __m128i unitsOk = _mm_cmpeq_epi8(_mm_min_epu8(units, _mm_set1_epi8(3)), units);
    const __m128i tens = _mm_sub_epi8(c2, _mm_set1_epi8('1'));
    const __m128i tensOk = _mm_cmpeq_epi8(_mm_min_epu8(tens, _mm_set1_epi8(2)), tens);
    const __m128i leadOk = _mm_or_si128(_mm_cmpeq_epi8(c3, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(c3, _mm_set1_epi8('\n')));
    const __m128i corner = _mm_and_si128(_mm_and_si128(unitsOk, tensOk), leadOk);
    const __m128i before = _mm_sub_epi8(c2, _mm_set1_epi8('0'));
    const __m128i beforeDigit = _mm_cmpeq_epi8(_mm_min_epu8(before, _mm_set1_epi8(9)), before);
    const __m128i zero =
        _mm_or_si128(_mm_andnot_si128(beforeDigit, _mm_cmpeq_epi8(c1, _mm_set1_epi8('0'))),
                     _mm_or_si128(_mm_cmpeq_epi8(c1, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(c1, _mm_set1_epi8('\t'))));
    const __m128i wanted = _mm_and_si128(isCr, _mm_or_si128(corner, zero));
    const int shift = 16 * part;
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVALIS_HAS_AVX2_PATH 1
// The same as the SSE2 form, 32 bytes at a time.
[[gnu::target("avx2")]] BlockLines linesAvx2(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int part = 0; part < 2; ++part) {
    const unsigned char* b = at + 32 * part;
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 1));
    const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 2));
    const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 3));
    const __m256i isCr = _mm256_cmpeq_epi8(c0, _mm256_set1_epi8('\r'));
    const __m256i units = _mm256_sub_epi8(c1, _mm256_set1_epi8('0'));
    const __m256i unitsOk = _mm256_cmpeq_epi8(_mm256_min_epu8(units, _mm256_set1_epi8(3)), units);
    const __m256i tens = _mm256_sub_epi8(c2, _mm256_set1_epi8('1'));
    const __m256i tensOk = _mm256_cmpeq_epi8(_mm256_min_epu8(tens, _mm256_set1_epi8(2)), tens);
    const __m256i leadOk = _mm256_or_si256(_mm256_cmpeq_epi8(c3, _mm256_set1_epi8(' ')),
                                           _mm256_cmpeq_epi8(c3, _mm256_set1_epi8('\n')));
    const __m256i corner = _mm256_and_si256(_mm256_and_si256(unitsOk, tensOk), leadOk);
    const __m256i before = _mm256_sub_epi8(c2, _mm256_set1_epi8('0'));
    const __m256i beforeDigit =
        _mm256_cmpeq_epi8(_mm256_min_epu8(before, _mm256_set1_epi8(9)), before);
    const __m256i zero = _mm256_or_si256(
        _mm256_andnot_si256(beforeDigit, _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('0'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(c1, _mm256_set1_epi8(' ')),
                        _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('\t'))));
    const __m256i wanted = _mm256_and_si256(isCr, _mm256_or_si256(corner, zero));
    const int shift = 32 * part;
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}
#endif

#if defined(ORVALIS_HAS_AVX2_PATH)
// The same as the SSE2 form, all 64 bytes at once, the masks straight from
// the comparisons.
[[gnu::target("avx512bw")]] BlockLines linesAvx512(const unsigned char* at) {
  const __m512i c0 = _mm512_loadu_si512(at);
  const __m512i c1 = _mm512_loadu_si512(at - 1);
  const __m512i c2 = _mm512_loadu_si512(at - 2);
  const __m512i c3 = _mm512_loadu_si512(at - 3);
  const __mmask64 isCr = _mm512_cmpeq_epi8_mask(c0, _mm512_set1_epi8('\r'));
  const __mmask64 units =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(c1, _mm512_set1_epi8('0')), _mm512_set1_epi8(3));
  const __mmask64 tens =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(c2, _mm512_set1_epi8('1')), _mm512_set1_epi8(2));
  const __mmask64 lead = _mm512_cmpeq_epi8_mask(c3, _mm512_set1_epi8(' ')) |
                         _mm512_cmpeq_epi8_mask(c3, _mm512_set1_epi8('\n'));
  const __mmask64 beforeDigit =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(c2, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
  const __mmask64 zero = (_mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8('0')) & ~beforeDigit) |
                         _mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8(' ')) |
                         _mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8('\t'));
  return BlockLines{isCr, isCr & ((units & tens & lead) | zero)};
}
#endif

// The forms this processor runs, plainest first.
struct LinesForms {
  LinesMask form[4];
  int count;
};

LinesForms availableLinesForms() {
  LinesForms forms{{linesBytes}, 1};
#if defined(__SSE2__)
  forms.form[forms.count++] = linesSse2;
#endif
#if defined(ORVALIS_HAS_AVX2_PATH)
  if (__builtin_cpu_supports("avx2")) forms.form[forms.count++] = linesAvx2;
  if (__builtin_cpu_supports("avx512bw")) forms.form[forms.count++] = linesAvx512;
#endif
  return forms;
}

const LinesForms& linesForms() {
  static const LinesForms forms = availableLinesForms();
  return forms;
}

}  // namespace

BlockLines blockLines(const unsigned char* data, int64_t base, int64_t length) {
  static const LinesMask linesMask = linesForms().form[linesForms().count - 1];
  if (base + 64 <= length) return linesMask(data + base);
  BlockLines lines{0, 0};
  for (int64_t k = 0; base + k < length; ++k) {
    if (data[base + k] != '\r') continue;
    lines.crs |= uint64_t{1} << k;
    if (mayMatter(data, base + k)) lines.wanted |= uint64_t{1} << k;
  }
  return lines;
}

int lineMaskForms() {
  return linesForms().count;
}

BlockLines blockLinesByForm(int form, const unsigned char* at) {
  const LinesForms& forms = linesForms();
  return forms.form[form < 0 ? 0 : form >= forms.count ? forms.count - 1 : form](at);
}
