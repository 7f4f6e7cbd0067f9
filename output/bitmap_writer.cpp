// The greyscale bitmap (.bmp), built whole in the WorkBuffer.
//
// Layout, side = 256 x N + 1, stride = 3 x side + side mod 4 (one pad byte,
// as side mod 4 is always 1): the 54-byte header of core/bmp_header.h with
// width and height side and the file size field 0, then the pixel rows; row
// y (grid row y, world Y upwards) at 54 + y x stride, pixel x at 3 x, blue
// green red equal, then one pad byte 0.
//
// The grey of a point is trunc(h / cellSize x displayFactor), 255 at most.
#include "output/bitmap_writer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "core/system_io.h"
#include "core/thread_thresholds.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"

namespace {

// trunc(v) held to 0..255, clamped in floating point first so that huge,
// infinite or NaN values never reach the conversion.
unsigned char greyOf(double v) {
  if (v >= 256.0) return 255;
  if (v > 0.0) return static_cast<unsigned char>(static_cast<int>(v));
  return 0;
}

// The pixels of one row: the grey of cells[x] / cellSize x displayFactor,
// three times over, at row[3 x]. Two cells at a time where the processor
// divides two doubles at once; each is the same division, multiplication
// and clamp as greyOf.
void greyRow(const double* cells, int count, double cellSize, double displayFactor,
             unsigned char* row) {
  int x = 0;
#if defined(__SSE2__)
  const __m128d size = _mm_set1_pd(cellSize);
  const __m128d factor = _mm_set1_pd(displayFactor);
  const __m128d white = _mm_set1_pd(256.0);
  const __m128d black = _mm_setzero_pd();
  // The low halves of two pairs of 64-bit lane masks, as four 32-bit lanes.
  auto lanes = [](__m128d a, __m128d b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  for (; x + 4 <= count; x += 4) {
    const __m128d v0 = _mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x), size), factor);
    const __m128d v1 = _mm_mul_pd(_mm_div_pd(_mm_loadu_pd(cells + x + 2), size), factor);
    // The truncation counts only where 0 < v < 256; NaN is neither.
    const __m128i truncated = _mm_unpacklo_epi64(_mm_cvttpd_epi32(v0), _mm_cvttpd_epi32(v1));
    const __m128i top = lanes(_mm_cmpge_pd(v0, white), _mm_cmpge_pd(v1, white));
    const __m128i above = lanes(_mm_cmpgt_pd(v0, black), _mm_cmpgt_pd(v1, black));
    const __m128i grey = _mm_or_si128(_mm_and_si128(top, _mm_set1_epi32(255)),
                                      _mm_andnot_si128(top, _mm_and_si128(above, truncated)));
    uint32_t greys[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(greys), grey);
    for (int k = 0; k < 4; ++k) {
      const unsigned char g = static_cast<unsigned char>(greys[k]);
      unsigned char* pixel = row + 3 * (x + k);
      pixel[0] = g;
      pixel[1] = g;
      pixel[2] = g;
    }
  }
#endif
  for (; x < count; ++x) {
    const unsigned char g = greyOf(cells[x] / cellSize * displayFactor);
    row[3 * x] = g;
    row[3 * x + 1] = g;
    row[3 * x + 2] = g;
  }
}

}  // namespace

int64_t bitmapFileLength(int multiplier) {
  if (multiplier < 1) return 0;
  const int64_t side = gridSideFor(multiplier);
  return (3 * side + side % 4) * side + kBmpHeaderBytes;
}

int64_t bitmapRowOffset(int multiplier, int64_t row) {
  const int64_t side = gridSideFor(multiplier);
  return kBmpHeaderBytes + row * (3 * side + side % 4);
}

Status buildBitmapRows(int fromRow, int toRow) {
  // The image's size follows the grid it shows, not gridMultiplier, which
  // FIX or the grid box may have changed since the conversion.
  const int multiplier = heightGridMultiplier();
  if (multiplier < 1) return Status::kRejected;
  const int64_t bytes = bitmapFileLength(multiplier);
  if (app.work.bytes == nullptr || bytes > app.work.size) return Status::kRejected;

  const int side = static_cast<int>(gridSideFor(multiplier));
  if (fromRow < 0) fromRow = 0;
  if (toRow > side) toRow = side;
  const int64_t stride = 3 * static_cast<int64_t>(side) + side % 4;
  unsigned char* out = app.work.bytes;
  if (fromRow == 0) putBmpHeader(out, side, side, 0);
  if (fromRow >= toRow) return Status::kOk;

  // Each band of rows on a thread of its own; every pixel depends on its
  // cell alone.
  const double cellSize = app.cellSize;
  const double displayFactor = app.displayFactor;
  const double* grid = app.grid.cells;
  const int64_t gridStride = app.grid.side;
  const int rows = toRow - fromRow;
  runParts(cutWork(rows, kImagePointsPerThread, side), [=](int, int64_t begin, int64_t end) {
    for (int64_t y = fromRow + begin; y < fromRow + end; ++y) {
      unsigned char* row = out + kBmpHeaderBytes + y * stride;
      greyRow(grid + y * gridStride, side, cellSize, displayFactor, row);
      // The pad bytes are set too, so no byte of an earlier image survives.
      for (int64_t pad = 3 * static_cast<int64_t>(side); pad < stride; ++pad) row[pad] = 0;
    }
  });
  return Status::kOk;
}

Status buildBitmap() {
  return buildBitmapRows(0, INT_MAX);
}

int renameToBmp(std::string* path) {
  // A last component shorter than three characters would let "bmp" reach
  // into a folder's name; such a name gets ".bmp" appended instead.
  const size_t nameLength = path->size() - fileNameStart(*path);
  if (nameLength < 3) {
    path->append(".bmp");
  } else {
    path->replace(path->size() - 3, 3, "bmp");
  }
  return 0;
}
