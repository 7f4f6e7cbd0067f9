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

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "core/system_io.h"
#include "core/thread_thresholds.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "output/image_rows.h"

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
