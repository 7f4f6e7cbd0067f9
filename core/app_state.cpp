#include "core/app_state.h"

#include <cmath>
#include <cstdlib>

AppState app;

void* allocateZeroed(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  // calloc hands large blocks out as untouched zero pages, so capacity that
  // is never written costs no memory.
  return std::calloc(1, static_cast<size_t>(bytes));
}

void* allocateBlock(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  return std::malloc(static_cast<size_t>(bytes));
}

void* resizeBlock(void* block, uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  // Large blocks are moved by remapping their pages, not by copying them.
  return std::realloc(block, static_cast<size_t>(bytes));
}

bool scaleIsUsable() {
  return std::isfinite(app.cellSize) && app.cellSize > 0.0;
}

void releaseBlock(void* block) {
  std::free(block);
}

void releaseFaceTable(FaceTable* table) {
  releaseBlock(table->x);
  releaseBlock(table->y);
  releaseBlock(table->z);
  *table = FaceTable{};
}

void releaseHeightGrid(HeightGrid* grid) {
  releaseBlock(grid->cells);
  *grid = HeightGrid{};
}

void releaseWorkBuffer(WorkBuffer* buffer) {
  releaseBlock(buffer->bytes);
  *buffer = WorkBuffer{};
}

void resetAppState() {
  releaseFaceTable(&app.faces);
  releaseHeightGrid(&app.grid);
  releaseWorkBuffer(&app.work);
  app = AppState{};
}
