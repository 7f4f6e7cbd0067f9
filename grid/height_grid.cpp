#include "grid/height_grid.h"

#include <cstdint>

Status allocateHeightGrid(HeightGrid* grid, int side) {
  if (side < 1) return Status::kUnprocessable;
  uint64_t cells = static_cast<uint64_t>(side) * static_cast<uint64_t>(side);
  // side x side x 8 can pass the range of 64 bits for a side near INT_MAX.
  if (cells > UINT64_MAX / sizeof(double)) return Status::kNoMemory;
  double* block = static_cast<double*>(allocateZeroed(cells * sizeof(double)));
  if (block == nullptr) return Status::kNoMemory;
  unsigned char* covered = static_cast<unsigned char*>(allocateZeroed(cells));
  if (covered == nullptr) {
    releaseBlock(block);
    return Status::kNoMemory;
  }
  // The conversion and the writers go over every cell.
  adviseLargePages(block, cells * sizeof(double));
  adviseLargePages(covered, cells);
  releaseHeightGrid(grid);
  grid->cells = block;
  grid->covered = covered;
  grid->side = side;
  return Status::kOk;
}

int heightGridMultiplier() {
  if (app.grid.cells == nullptr || app.grid.side < 1) return 0;
  return (app.grid.side - 1) / 256;
}
