// The SSE2 forms of the image rows (output/image_rows.h): four points at
// a time, two doubles divided at once.
#include <immintrin.h>

#include <cstdint>

#include "output/image_rows.h"

namespace {

// The low halves of two pairs of 64-bit lane masks, as four 32-bit lanes.
[[gnu::target("sse2")]] inline __m128i lanes(__m128d a, __m128d b) {
  // _MM_SHUFFLE(2, 0, 2, 0) takes elements 0 and 2 of each mask, one per double. This gives lanes
  // a0, a1, b0, b1, in the same order as the two _mm_cvttpd_epi32 results joined by
  // _mm_unpacklo_epi64.
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

}  // namespace

// Handles four points a pass. Any remaining count % 4 points go to greyRowPlain at the end; count
// 10 gives 8 here and 2 there.
[[gnu::target("sse2")]] void greyRowSse2(const double* cells, int count, double cellSize,
                                         double displayFactor, unsigned char* row) {
  int x = 0;
  const __m128d size = _mm_set1_pd(cellSize);
  const __m128d factor = _mm_set1_pd(displayFactor);
  const __m128d white = _mm_set1_pd(256.0);
  const __m128d black = _mm_setzero_pd();
  for (; x + 4 <= count; x += 4) {
    // Divides and then multiplies, as greyRowPlain does, so each double rounds the same.
    const __m128d v0 = _mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x), size), factor);
    const __m128d v1 = _mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x + 2), size), factor);
    // The truncation counts only where 0 < v < 256; NaN is neither.
    const __m128i truncated = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
    const __m128i top = lanes(_mm_cmpge_pd(v0, white), _mm_cmpge_pd(v1, white));
    const __m128i above = lanes(_mm_cmpgt_pd(v0, black), _mm_cmpgt_pd(v1, black));
    // Picks 255 where v >= 256. Otherwise the truncation is kept only where v > 0, and every other
    // lane becomes 0. For example, 300 gives 255, 12.7 gives 12, and -5 or NaN give 0.
    const __m128i grey = _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(255)),
                                      _mm_andnot_si128(top, _mm_and_si128(above, truncated)));
    uint32_t greys[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(greys), grey);
    for (int k = 0; k < 4; ++k) {
      // Each lane is already 0..255, so taking its low byte loses nothing.
      const unsigned char g = static_cast<unsigned char>(greys[k]);
      unsigned char* pixel = row + 3 * (x + k);
      pixel[0] = g;
      pixel[1] = g;
      pixel[2] = g;
    }
  }
  greyRowPlain(cells + x, count - x, cellSize, displayFactor, row + 3 * x);
}

[[gnu::target("sse2")]] bool elevationRowSse2(const double* cells, int count, double cellSize,
                                              int factor, int multiplier, unsigned char* at) {
  int x = 0;
  const __m128d size = _mm_set1_pd(cellSize);
  const __m128d scale = _mm_set1_pd(factor);
  const __m128d times = _mm_set1_pd(multiplier);
  const __m128d high = _mm_set1_pd(32768.0);
  const __m128d low = _mm_set1_pd(-32769.0);
  __m128i passed = _mm_setzero_si128();
  for (; x + 4 <= count; x += 4) {
    // Division, then factor, then multiplier, in elevationRowPlain's order, so the results match
    // bit for bit.
    const __m128d v0 =
        _mm_mul_pd(_mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x), size), scale), times);
    const __m128d v1 =
        _mm_mul_pd(_mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x + 2), size), scale), times);
    // The truncation counts only where -32769 < v < 32768.
    const __m128i truncated = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
    const __m128i top = lanes(_mm_cmpge_pd(v0, high), _mm_cmpge_pd(v1, high));
    const __m128i bottom = lanes(_mm_cmple_pd(v0, low), _mm_cmple_pd(v1, low));
    const __m128i inside = lanes(_mm_and_pd(_mm_cmpgt_pd(v0, low), _mm_cmplt_pd(v0, high)),
                                 _mm_and_pd(_mm_cmpgt_pd(v1, low), _mm_cmplt_pd(v1, high)));
    // NaN is in none of the three: 0.
    const __m128i value = _mm_or_si128(_mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(32767)),
                                                    _mm_and_si128(bottom, _mm_set1_epi32(-32768))),
                                       _mm_and_si128(inside, truncated));
    passed = _mm_or_si128(passed, top);
    // Little-endian 16-bit values, as putLittleEndian16 writes them.
    const __m128i packed = _mm_packs_epi32(value, value);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 2 * x), packed);
  }
  const bool over = _mm_movemask_epi8(passed) != 0;
  // The tail's overflow is or'd with the vector part's. With no tail left, the plain loop does
  // nothing and returns false.
  return elevationRowPlain(cells + x, count - x, cellSize, factor, multiplier, at + 2 * x) || over;
}
