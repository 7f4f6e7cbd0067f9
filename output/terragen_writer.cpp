// The Terragen terrain file (.ter), built whole in the WorkBuffer.
//
// Layout, n = side x side points, side = 256 x N + 1, integers little-endian:
//
//   offset   size  content
//   0        8     "TERRAGEN"
//   8        8     "TERRAIN "
//   16       4     "SIZE"
//   20       2     side - 1, uint16
//   22       2     0
//   24       4     "XPTS"
//   28       2     side, uint16
//   30       2     0
//   32       4     "YPTS"
//   36       2     side, uint16
//   38       2     0
//   40       4     "ALTW"
//   44       2     HeightScale: 2048 / N, or 8192 / N for the coarse scale
//   46       2     BaseHeight: 0
//   48       2n    elevations, int16; point (x, y) at 48 + 2 (y side + x),
//                  x running fastest, y along world Y
//   48 + 2n  2     0
//   50 + 2n  4     "EOF "
//
// Total 2n + 54 bytes. An elevation is h / cellSize x 32 x N; when any point
// passes 32767 the whole file is written again at the coarse scale, with 8
// in place of 32.
#include "output/terragen_writer.h"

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
#include "output/work_file.h"

namespace {

constexpr char kTemplate[] = "TERRAGENTERRAIN.SIZE....XPTS....YPTS....ALTW....";
constexpr int kHeaderBytes = 48;
static_assert(sizeof kTemplate == kHeaderBytes + 1);

// trunc(v) saturated to the int16 range, clamped in floating point so that
// huge or infinite values never reach an out-of-range conversion; NaN
// (a height of 0 over a cellSize of 0) is stored as 0. *overflow is set when
// the value passes 32767.
int elevationOf(double v, bool* overflow) {
  if (v >= 32768.0) {
    *overflow = true;
    return 32767;
  }
  if (v > -32769.0) return static_cast<int>(v);
  if (v <= -32769.0) return -32768;
  return 0;
}

// The elevations of one row, cells[x] / cellSize x factor x multiplier as
// elevationOf stores it, at at[2 x]; returns whether any passed 32767. Two
// cells at a time where the processor divides two doubles at once, with the
// same operations in the same order.
bool elevationRow(const double* cells, int count, double cellSize, int factor, int multiplier,
                  unsigned char* at) {
  bool over = false;
  int x = 0;
#if defined(__SSE2__)
  const __m128d size = _mm_set1_pd(cellSize);
  const __m128d scale = _mm_set1_pd(factor);
  const __m128d times = _mm_set1_pd(multiplier);
  const __m128d high = _mm_set1_pd(32768.0);
  const __m128d low = _mm_set1_pd(-32769.0);
  // The low halves of two pairs of 64-bit lane masks, as four 32-bit lanes.
  auto lanes = [](__m128d a, __m128d b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(a), _mm_castpd_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  __m128i passed = _mm_setzero_si128();
  for (; x + 4 <= count; x += 4) {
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
  over = _mm_movemask_epi8(passed) != 0;
#endif
  for (; x < count; ++x) {
    const double v = cells[x] / cellSize * factor * multiplier;
    putLittleEndian16(at + 2 * x, static_cast<uint32_t>(elevationOf(v, &over)));
  }
  return over;
}

// Stores every elevation with the given factor (32 or 8); returns whether
// any point passed 32767. Bands of rows run on threads of their own, each
// with its own overflow flag.
bool storeElevations(unsigned char* out, int multiplier, int factor) {
  const int side = static_cast<int>(gridSideFor(multiplier));
  const int64_t stride = app.grid.side;
  const double cellSize = app.cellSize;
  const double* grid = app.grid.cells;
  const WorkCut bands = cutWork(side, kImagePointsPerThread, side);
  bool overflow[kMaxWorkerThreads] = {};
  runParts(bands, [&, side, stride, cellSize, grid](int k, int64_t begin, int64_t end) {
    bool over = false;
    for (int64_t y = begin; y < end; ++y) {
      over =
          elevationRow(grid + y * stride, side, cellSize, factor, multiplier, out + 2 * y * side) ||
          over;
    }
    overflow[k] = over;
  });
  bool any = false;
  for (int k = 0; k < bands.parts; ++k) any = any || overflow[k];
  return any;
}

}  // namespace

int64_t terragenFileLength(int multiplier) {
  if (multiplier < 1) return 0;
  const int64_t side = gridSideFor(multiplier);
  return 2 * side * side + 54;
}

Status buildTerragenImage(int64_t* length) {
  // Sizes and scale come from the grid itself: FIX or the grid box may have
  // changed gridMultiplier since the conversion.
  const int multiplier = heightGridMultiplier();
  const int64_t bytes = terragenFileLength(multiplier);
  // SIZE and the point counts are 16-bit fields.
  if (multiplier < 1 || gridSideFor(multiplier) > 0xFFFF) return Status::kRejected;
  if (app.work.bytes == nullptr || bytes > app.work.size) return Status::kRejected;

  unsigned char* out = app.work.bytes;
  // Every elevation byte is written below, so only the header and the two
  // bytes before "EOF " need clearing.
  std::memset(out, 0, kHeaderBytes);
  std::memset(out + bytes - 6, 0, 2);
  for (int i = 0; i < kHeaderBytes; ++i)
    if (kTemplate[i] != '.') out[i] = static_cast<unsigned char>(kTemplate[i]);
  out[15] = ' ';
  const int side = static_cast<int>(gridSideFor(multiplier));
  putLittleEndian16(out + 20, side - 1);
  putLittleEndian16(out + 28, side);
  putLittleEndian16(out + 36, side);
  std::memcpy(out + bytes - 4, "EOF ", 4);

  putLittleEndian16(out + 44, 2048 / multiplier);
  if (storeElevations(out + kHeaderBytes, multiplier, 32)) {
    // One point too high switches the whole file to the coarse scale; what
    // still passes 32767 there is stored as 32767.
    putLittleEndian16(out + 44, 8192 / multiplier);
    storeElevations(out + kHeaderBytes, multiplier, 8);
  }
  *length = bytes;
  return Status::kOk;
}

int renameToTer(std::string* path) {
  const size_t nameStart = fileNameStart(*path);
  const size_t dot = path->rfind('.');
  if (dot == std::string::npos || dot < nameStart) {
    path->append(".ter");
  } else {
    path->resize(dot + 1);
    path->append("ter");
  }
  return 0;
}

CommandResult writeTerragenFile() {
  int64_t length = 0;
  if (buildTerragenImage(&length) != Status::kOk) {
    CommandResult r;
    r.status = Status::kWriteFailed;
    r.path = app.filePath;
    return r;
  }
  renameToTer(&app.filePath);
  return writeWorkBuffer(app.filePath.c_str(), length);
}
