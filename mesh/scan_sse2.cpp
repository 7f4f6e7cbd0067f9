// The SSE2 forms of the reader's byte-scanning kernels (mesh/scan_forms.h),
// 16 bytes at a time.
#include <immintrin.h>

#include <cstdint>

#include "mesh/scan_forms.h"

// Per byte: a CR; the three bytes before it a corner code ([blank or LF],
// 1 to 3, 0 to 3); or before it a 0 after no digit, a blank or a tab.
[[gnu::target("sse2")]] BlockLines lineMaskSse2(const unsigned char* at) {
  // Four 16-byte parts make the 64 bits of each mask; bit k of crs is set when at[k] is a CR, and
  // bit k of wanted is set when that CR also follows one of the two shapes.
  BlockLines lines{0, 0};
  for (int part = 0; part < 4; ++part) {
    const unsigned char* b = at + 16 * part;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // The loads from b - 1 to b - 3 shift the block back, so lane k sees the bytes just before
    // b[k]; the 3 bytes before `at` must therefore be readable.
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 1));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 2));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 3));
    const __m128i isCr = _mm_cmpeq_epi8(c0, _mm_set1_epi8('\r'));
    const __m128i units = _mm_sub_epi8(c1, _mm_set1_epi8('0'));
    // Lane k of c1 is a digit 0 to 3 when c1 minus '0' is at most 3 unsigned. A byte below '0'
    // wraps: '/' gives 255, min(255, 3) is 3, not equal, so it is rejected.
    const __m128i unitsOk = _mm_cmpeq_epi8(_mm_min_epu8(units, _mm_set1_epi8(3)), units);
    const __m128i tens = _mm_sub_epi8(c2, _mm_set1_epi8('1'));
    // Lane k of c2 is 1 to 3: c2 minus '1' is at most 2.
    const __m128i tensOk = _mm_cmpeq_epi8(_mm_min_epu8(tens, _mm_set1_epi8(2)), tens);
    const __m128i leadOk = _mm_or_si128(_mm_cmpeq_epi8(c3, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(c3, _mm_set1_epi8('\n')));
    const __m128i corner = _mm_and_si128(_mm_and_si128(unitsOk, tensOk), leadOk);
    const __m128i before = _mm_sub_epi8(c2, _mm_set1_epi8('0'));
    // The byte two before is any digit, so a 0 after a digit (as in "10") does not count as a lone
    // 0.
    const __m128i beforeDigit = _mm_cmpeq_epi8(_mm_min_epu8(before, _mm_set1_epi8(9)), before);
    const __m128i zero =
        _mm_or_si128(_mm_andnot_si128(beforeDigit, _mm_cmpeq_epi8(c1, _mm_set1_epi8('0'))),
                     _mm_or_si128(_mm_cmpeq_epi8(c1, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(c1, _mm_set1_epi8('\t'))));
    // Both shapes only count where the byte itself is a CR.
    const __m128i wanted = _mm_and_si128(isCr, _mm_or_si128(corner, zero));
    const int shift = 16 * part;
    // The 16-bit movemask goes through uint32 before widening, then lands at bits 16 x part; for
    // part 3 that is bits 48 to 63.
    lines.crs |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(isCr))) << shift;
    lines.wanted |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(wanted)))
                    << shift;
  }
  return lines;
}

[[gnu::target("sse2")]] uint64_t searchLookSse2(const SearchPlan& plan, const unsigned char* at) {
  // All bits start set, so with no filters every position is a candidate and matchesAt decides
  // each one.
  uint64_t bits = ~uint64_t{0};
  for (int f = 0; f < plan.filters; ++f) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(plan.a[f]));
    const __m128i b = _mm_set1_epi8(static_cast<char>(plan.b[f]));
    uint64_t hits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + plan.offset[f] + 16 * part));
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
      hits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * part);
    }
    // Bit k survives only when every filter's byte matches a or b at k.
    bits &= hits;
  }
  return bits;
}

[[gnu::target("sse2")]] int64_t searchBlocksSse2(const SearchPlan& plan, const unsigned char* data,
                                                 int64_t p, int64_t last, bool stopAtFirst,
                                                 int64_t* count, int64_t* first) {
  return matchBlocks<searchLookSse2>(plan, data, p, last, stopAtFirst, count, first);
}

// Each byte lane counts its LFs downwards from 0 for at most 255 blocks of
// 16 bytes; the lanes are then summed.
[[gnu::target("sse2")]] bool countLineFeedsSse2(const unsigned char* data, int64_t n,
                                                int64_t* lineFeeds) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  int64_t i = 0;
  while (n - i >= 16) {
    // The cap is 255 blocks because each lane counts in one byte. For example, 5000 bytes give 312
    // blocks, which run as 255 and then 57.
    const int64_t blocks = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
    __m128i lanes = _mm_setzero_si128();
    __m128i crs = _mm_setzero_si128();
    for (int64_t b = 0; b < blocks; ++b, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      // A matching lane compares as 0xFF, which is -1, so subtracting it adds one.
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
      crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
    }
    // When a chunk holds any CR, this returns false, but the counts of earlier chunks have already
    // been added to *lineFeeds.
    if (_mm_movemask_epi8(crs) != 0) return false;
    // Summing absolute differences against zero adds the 8 byte counters of each half into two
    // 64-bit lanes.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    *lineFeeds += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
  // The plain form counts the fewer than 16 bytes left and gives the result.
  return countLineFeedsPlain(data + i, n - i, lineFeeds);
}
