// The SSSE3 form of the CR LF expansion (mesh/crlf_twin.h): 8 bytes at a
// time, spread by one shuffle chosen by the mask of their LFs.
#include <immintrin.h>

#include <cstdint>

#include "mesh/crlf_twin.h"

namespace {

// How 8 bytes expand: for each mask of the LFs among them (bit k for byte
// k), the shuffle that spreads the bytes over the top 8 + LFs of 16 (0x80
// clears a lane), the CRs to put in front of the LFs, and the width.
struct Expansion {
  unsigned char shuffle[256][16];
  unsigned char cr[256][16];
  unsigned char width[256];
};

constexpr Expansion makeExpansion() {
  Expansion e{};
  for (int m = 0; m < 256; ++m) {
    int width = 8;
    for (int k = 0; k < 8; ++k) width += (m >> k) & 1;
    e.width[m] = static_cast<unsigned char>(width);
    int at = 16 - width;
    for (int p = 0; p < at; ++p) e.shuffle[m][p] = 0x80;
    for (int k = 0; k < 8; ++k) {
      if ((m >> k) & 1) {
        e.shuffle[m][at] = 0x80;
        e.cr[m][at] = '\r';
        ++at;
      }
      e.shuffle[m][at++] = static_cast<unsigned char>(k);
    }
  }
  return e;
}

constexpr Expansion kExpansion = makeExpansion();

// Moves 8 bytes at a time from below *in (down to `from`) to below *out,
// from the end, while the gap between them is 16 bytes or more: each 16-byte
// store then lands at or above the bytes still to be read.
[[gnu::target("ssse3")]] void expandBlocks(unsigned char* data, int64_t from, int64_t* in,
                                           int64_t* out) {
  int64_t i = *in;
  int64_t o = *out;
  const __m128i lf = _mm_set1_epi8('\n');
  while (i - 8 >= from && o - i >= 16) {
    i -= 8;
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + i));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))) & 0xFF;
    const __m128i shuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kExpansion.shuffle[m]));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kExpansion.cr[m]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + o - 16),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), cr));
    o -= kExpansion.width[m];
  }
  *in = i;
  *out = o;
}

}  // namespace

[[gnu::target("ssse3")]] void expandLineFeedsSsse3(unsigned char* data, int64_t from, int64_t end,
                                                   int64_t outEnd) {
  int64_t in = end;
  int64_t out = outEnd;
  expandBlocks(data, from, &in, &out);
  expandLineFeedsPlain(data, from, in, out);
}
