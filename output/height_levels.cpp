/*
 * Turns app.grid into 16-bit height-image rows. currentHeightField builds a HeightField view over
 * the grid without copying cells. coveredHeights and levelScaleOf derive base and span from the
 * covered cells. writeLevelRows then maps each cell through levelOf and hands one row at a time to
 * a ByteSink. A caller needs the field first and the scale before any rows.
 */
#include "output/height_levels.h"

#include "core/app_state.h"
#include "grid/height_grid.h"

Status currentHeightField(HeightField* field) {
  // Sizes come from the grid itself, as the bitmap's and the terrain
  // file's do: FIX or the grid box may have changed gridMultiplier since.
  const int multiplier = heightGridMultiplier();
  // Returning here leaves *field unwritten.
  if (multiplier < 1 || app.grid.covered == nullptr) return Status::kRejected;
  field->cells = app.grid.cells;
  field->covered = app.grid.covered;
  field->stride = app.grid.side;
  // The image side comes from the multiplier while stride is the grid's own side, so rows are
  // reached by stride, not by side.
  field->side = static_cast<int>(gridSideFor(multiplier));
  field->cellSize = app.cellSize;
  field->originX = app.originX;
  field->originY = app.originY;
  return Status::kOk;
}

CoveredHeights coveredHeights(const HeightField& field) {
  CoveredHeights heights;
  if (field.cells == nullptr || field.covered == nullptr) return heights;
  for (int64_t row = 0; row < field.side; ++row) {
    const double* cells = field.cells + row * field.stride;
    const unsigned char* covered = field.covered + row * field.stride;
    for (int col = 0; col < field.side; ++col) {
      if (covered[col] == 0) continue;
      const double h = cells[col];
      // The first covered cell sets both min and max; with no covered cell both stay 0.
      if (heights.count == 0 || h < heights.min) heights.min = h;
      if (heights.count == 0 || h > heights.max) heights.max = h;
      ++heights.count;
    }
  }
  return heights;
}

LevelScale levelScaleOf(const CoveredHeights& heights) {
  return LevelScale{heights.min, heights.max - heights.min};
}

uint16_t levelOf(double h, const LevelScale& scale) {
  // Catches a span of 0 and a NaN span alike.
  if (!(scale.span > 0.0)) return 65535;
  const double ratio = (h - scale.base) / scale.span;
  // Written as !(ratio > 0) so a NaN ratio also gives 0.
  if (!(ratio > 0.0)) return 0;
  // Example: base 10, span 20, h 20 gives ratio 0.5, then 32767.5 + 0.5, truncated to 32768.
  if (ratio >= 1.0) return 65535;
  // Below 65535.5, so the truncation stays within 16 bits.
  return static_cast<uint16_t>(ratio * 65535.0 + 0.5);
}

namespace {

// The level of each cell of image row `row` (0 the northernmost: grid row
// side - 1 - row) at at[2 x col], in `order`.
void putLevelRow(const HeightField& field, const LevelScale& scale, int row, LevelOrder order,
                 unsigned char* at) {
  // Image row 0 reads grid row side - 1, so the image runs north to south.
  const int64_t gridRow = field.side - 1 - static_cast<int64_t>(row);
  const double* cells = field.cells + gridRow * field.stride;
  const unsigned char* covered = field.covered + gridRow * field.stride;
  // Little-endian puts the low byte at at[2 x col], big-endian at the byte after it.
  const int low = order == LevelOrder::kLittleEndian ? 0 : 1;
  for (int col = 0; col < field.side; ++col) {
    const uint16_t level = covered[col] != 0 ? levelOf(cells[col], scale) : 0;
    at[2 * col + low] = static_cast<unsigned char>(level & 0xFF);
    at[2 * col + 1 - low] = static_cast<unsigned char>(level >> 8);
  }
}

}  // namespace

Status writeLevelRows(const HeightField& field, const LevelScale& scale, LevelOrder order,
                      const ByteSink& rows) {
  if (field.cells == nullptr || field.covered == nullptr || field.side < 1)
    return Status::kRejected;
  const int64_t rowBytes = 2 * static_cast<int64_t>(field.side);
  // One row buffer serves every row and is released at 255 on every path after allocation.
  unsigned char* bytes = static_cast<unsigned char*>(allocateBlock(rowBytes));
  if (bytes == nullptr) return Status::kNoMemory;
  Status status = Status::kOk;
  // The status test ends the loop at the first row the sink refuses.
  for (int row = 0; status == Status::kOk && row < field.side; ++row) {
    putLevelRow(field, scale, row, order, bytes);
    if (!rows.put(rows.context, bytes, rowBytes)) status = Status::kWriteFailed;
  }
  releaseBlock(bytes);
  return status;
}

int64_t rawLevelsLength(int side) {
  // Multiplying in int64 keeps large sides exact: 65535 gives 8,589,672,450 bytes, beyond int.
  return side < 1 ? 0 : 2 * static_cast<int64_t>(side) * side;
}

Status writeRawLevels(const HeightField& field, const LevelScale& scale, const ByteSink& sink) {
  return writeLevelRows(field, scale, LevelOrder::kLittleEndian, sink);
}
