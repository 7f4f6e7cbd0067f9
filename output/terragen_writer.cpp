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

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "core/system_io.h"
#include "core/thread_thresholds.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/image_rows.h"
#include "output/work_file.h"

namespace {

constexpr char kTemplate[] = "TERRAGENTERRAIN.SIZE....XPTS....YPTS....ALTW....";
constexpr int kHeaderBytes = 48;
static_assert(sizeof kTemplate == kHeaderBytes + 1);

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
