// The AVX-512 forms of the reader's byte-scanning kernels
// (mesh/scan_forms.h): the SSE2 forms, all 64 bytes at once, the masks
// straight from the comparisons.
#include <immintrin.h>

#include <cstdint>

#include "mesh/scan_forms.h"

// These are the AVX2 tests in one pass: cmple_epu8_mask on the subtracted bytes is the unsigned
// range check itself. A byte below '0' wraps high and fails, so '3' passes units but '/' and '4'
// do not.
[[gnu::target("avx512bw")]] BlockLines lineMaskAvx512(const unsigned char* at) {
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
  // A 0 right after a digit, as in "100\r", is not a zero line, while a space or tab before the CR
  // always is.
  const __mmask64 zero = (_mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8('0')) & ~beforeDigit) |
                         _mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8(' ')) |
                         _mm512_cmpeq_epi8_mask(c1, _mm512_set1_epi8('\t'));
  // wanted keeps only the CRs where either test holds; " 20\r" passes the corner test and "  0\r"
  // passes the zero test.
  return BlockLines{isCr, isCr & ((units & tens & lead) | zero)};
}

// Each filter narrows the 64 candidates with one load and two mask compares; zero filters leave
// all 64 bits set.
[[gnu::target("avx512bw")]] uint64_t searchLookAvx512(const SearchPlan& plan,
                                                      const unsigned char* at) {
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m512i v = _mm512_loadu_si512(at + plan.offset[f]);
    bits &= _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(plan.a[f]))) |
            _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(plan.b[f])));
  }
  return bits;
}

// This is matchBlocks driven by the AVX-512 look.
[[gnu::target("avx512bw")]] int64_t searchBlocksAvx512(const SearchPlan& plan,
                                                       const unsigned char* data, int64_t p,
                                                       int64_t last, bool stopAtFirst,
                                                       int64_t* count, int64_t* first) {
  return matchBlocks<searchLookAvx512>(plan, data, p, last, stopAtFirst, count, first);
}
