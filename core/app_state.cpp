#include "core/app_state.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/system_io.h"

AppState app;

namespace {

// The large pages the system may back a block with.
constexpr uintptr_t kLargePageBytes = uintptr_t{1} << 21;

}  // namespace

void* adviseLargePages(void* block, uint64_t bytes) {
  if (block == nullptr || bytes < 4 * kLargePageBytes) return block;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = (start + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t end = (start + static_cast<uintptr_t>(bytes)) & ~(kLargePageBytes - 1);
  if (end > begin) adviseLargePagesAt(reinterpret_cast<void*>(begin), end - begin);
  return block;
}

namespace {

// adviseLargePages for a whole block, given to every page the block lies
// on. A big block has a mapping of its own, and advice for only its whole
// large pages would split that mapping in three; a split mapping cannot be
// remapped, so that resizeBlock would copy the block (faulting every page
// of the copy in 4 KiB at a time) instead of moving it. The system still
// backs only the whole large pages inside with large pages.
void* adviseWholeBlock(void* block, uint64_t bytes) {
  if (block == nullptr || bytes < 4 * kLargePageBytes) return block;
  const uintptr_t page = static_cast<uintptr_t>(memoryPageBytes());
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t begin = start & ~(page - 1);
  const uintptr_t end = (start + static_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
  adviseLargePagesAt(reinterpret_cast<void*>(begin), end - begin);
  return block;
}

}  // namespace

void* allocateZeroed(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  // calloc hands large blocks out as untouched zero pages, so capacity that
  // is never written costs no memory (callers that will write a stretch
  // whole may ask for large pages behind it).
  return std::calloc(1, static_cast<size_t>(bytes));
}

void* allocateBlock(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  return adviseWholeBlock(std::malloc(static_cast<size_t>(bytes)), bytes);
}

void* resizeBlock(void* block, uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<uint64_t>(SIZE_MAX)) return nullptr;
  // Large blocks are moved by remapping their pages, not by copying them.
  return adviseWholeBlock(std::realloc(block, static_cast<size_t>(bytes)), bytes);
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
  releaseBlock(grid->covered);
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
