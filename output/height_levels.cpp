#include "output/height_levels.h"

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "grid/height_grid.h"

Status currentHeightField(HeightField* field) {
  // Sizes come from the grid itself, as the bitmap's and the terrain
  // file's do: FIX or the grid box may have changed gridMultiplier since.
  const int multiplier = heightGridMultiplier();
  if (multiplier < 1 || app.grid.covered == nullptr) return Status::kRejected;
  field->cells = app.grid.cells;
  field->covered = app.grid.covered;
  field->stride = app.grid.side;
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
  if (!(scale.span > 0.0)) return 65535;
  const double ratio = (h - scale.base) / scale.span;
  if (!(ratio > 0.0)) return 0;
  if (ratio >= 1.0) return 65535;
  // Below 65535.5, so the truncation stays within 16 bits.
  return static_cast<uint16_t>(ratio * 65535.0 + 0.5);
}

void levelRow(const HeightField& field, const LevelScale& scale, int row, uint16_t* out) {
  const int64_t gridRow = field.side - 1 - static_cast<int64_t>(row);
  const double* cells = field.cells + gridRow * field.stride;
  const unsigned char* covered = field.covered + gridRow * field.stride;
  for (int col = 0; col < field.side; ++col)
    out[col] = covered[col] != 0 ? levelOf(cells[col], scale) : 0;
}

int64_t rawLevelsLength(int side) {
  return side < 1 ? 0 : 2 * static_cast<int64_t>(side) * side;
}

Status writeRawLevels(const HeightField& field, const LevelScale& scale, const ByteSink& sink) {
  if (field.cells == nullptr || field.covered == nullptr || field.side < 1)
    return Status::kRejected;
  const uint64_t side = static_cast<uint64_t>(field.side);
  uint16_t* levels = static_cast<uint16_t*>(allocateBlock(side * sizeof(uint16_t)));
  unsigned char* bytes = static_cast<unsigned char*>(allocateBlock(2 * side));
  Status status = levels != nullptr && bytes != nullptr ? Status::kOk : Status::kNoMemory;
  for (int row = 0; status == Status::kOk && row < field.side; ++row) {
    levelRow(field, scale, row, levels);
    for (uint64_t col = 0; col < side; ++col) putLittleEndian16(bytes + 2 * col, levels[col]);
    if (!sink.put(sink.context, bytes, static_cast<int64_t>(2 * side)))
      status = Status::kWriteFailed;
  }
  releaseBlock(levels);
  releaseBlock(bytes);
  return status;
}
