// The AVX2 forms of the reader's byte-scanning kernels (mesh/scan_forms.h):
// the SSE2 forms, 32 bytes at a time.
#include <immintrin.h>

#include <cstdint>

#include "mesh/scan_forms.h"

// Sets bit k of crs when at[k] is a CR. It sets bit k of wanted when that CR also ends " 20\r"
// style text (a digit 1 to 3, then 0 to 3, after a blank or LF), a 0 with no digit before it, or a
// space or tab. The 64 bytes are done as two 32-byte halves.
[[gnu::target("avx2")]] BlockLines lineMaskAvx2(const unsigned char* at) {
  BlockLines lines{0, 0};
  for (int part = 0; part < 2; ++part) {
    const unsigned char* b = at + 32 * part;
    const __m256i c0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    // Lane k of these loads holds at[k-1], at[k-2] and at[k-3], the three bytes before each
    // candidate CR; this is why at[-3] must be readable.
    const __m256i c1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 1));
    const __m256i c2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 2));
    const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 3));
    const __m256i isCr = _mm256_cmpeq_epi8(c0, _mm256_set1_epi8('\r'));
    const __m256i units = _mm256_sub_epi8(c1, _mm256_set1_epi8('0'));
    // Subtracting '0' wraps lower bytes to large values, so min(x, 3) equals x only for '0' to
    // '3'.
    const __m256i unitsOk = _mm256_cmpeq_epi8(_mm256_min_epu8(units, _mm256_set1_epi8(3)), units);
    const __m256i tens = _mm256_sub_epi8(c2, _mm256_set1_epi8('1'));
    const __m256i tensOk = _mm256_cmpeq_epi8(_mm256_min_epu8(tens, _mm256_set1_epi8(2)), tens);
    const __m256i leadOk = _mm256_or_si256(_mm256_cmpeq_epi8(c3, _mm256_set1_epi8(' ')),
                                           _mm256_cmpeq_epi8(c3, _mm256_set1_epi8('\n')));
    const __m256i corner = _mm256_and_si256(_mm256_and_si256(unitsOk, tensOk), leadOk);
    const __m256i before = _mm256_sub_epi8(c2, _mm256_set1_epi8('0'));
    const __m256i beforeDigit =
        _mm256_cmpeq_epi8(_mm256_min_epu8(before, _mm256_set1_epi8(9)), before);
    // A 0 counts only with no digit before it, so "100\r" passes neither test.
    const __m256i zero = _mm256_or_si256(
        _mm256_andnot_si256(beforeDigit, _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('0'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(c1, _mm256_set1_epi8(' ')),
                        _mm256_cmpeq_epi8(c1, _mm256_set1_epi8('\t'))));
    const __m256i wanted = _mm256_and_si256(isCr, _mm256_or_si256(corner, zero));
    const int shift = 32 * part;
    // The cast through uint32_t keeps movemask's sign bit, lane 31, from filling the upper half.
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}

// Bit k survives only if, for each filter, byte at + offset + k is that filter's a or b. With no
// filters, every position stays a candidate.
[[gnu::target("avx2")]] uint64_t searchLookAvx2(const SearchPlan& plan, const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m256i a = _mm256_set1_epi8(static_cast<char>(plan.a[f]));
    const __m256i b = _mm256_set1_epi8(static_cast<char>(plan.b[f]));
    uint64_t hits = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + plan.offset[f] + 32 * part));
      const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(v, a), _mm256_cmpeq_epi8(v, b));
      hits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit)))
              << (32 * part);
    }
    bits &= hits;
  }
  return bits;
}

[[gnu::target("avx2")]] int64_t searchBlocksAvx2(const SearchPlan& plan, const unsigned char* data,
                                                 int64_t p, int64_t last, bool stopAtFirst,
                                                 int64_t* count, int64_t* first) {
  return matchBlocks<searchLookAvx2>(plan, data, p, last, stopAtFirst, count, first);
}
