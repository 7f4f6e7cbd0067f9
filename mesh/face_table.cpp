#include "mesh/face_table.h"

#include <cstdint>
#include <vector>

#include "core/thread_thresholds.h"
#include "core/worker_threads.h"

Status allocateFaceTable(FaceTable* table, int64_t countedFaces) {
  releaseFaceTable(table);
  // Each array holds 8 doubles per counted entity: four slots for each of the
  // two triangles a quad may become.
  if (countedFaces < 0 || countedFaces > INT64_MAX / 64) return Status::kNoMemory;
  const uint64_t bytes = static_cast<uint64_t>(countedFaces) * 64u;
  table->x = static_cast<double*>(allocateZeroed(bytes));
  table->y = static_cast<double*>(allocateZeroed(bytes));
  table->z = static_cast<double*>(allocateZeroed(bytes));
  if (table->x == nullptr || table->y == nullptr || table->z == nullptr) {
    releaseFaceTable(table);
    return Status::kNoMemory;
  }
  // Every counted entity gives a face in the first half; only the second
  // triangles of quads reach into the second.
  for (double* a : {table->x, table->y, table->z}) adviseLargePages(a, bytes / 2);
  table->capacity = countedFaces * 2;
  return Status::kOk;
}

namespace {

// The bounds of elements [begin, end), moved from `e` on strictly larger or
// smaller values only.
void extendBounds(const FaceTable& table, int64_t begin, int64_t end, Extents* bounds) {
  Extents e = *bounds;
  for (int64_t j = begin; j < end; ++j) {
    const double x = table.x[j];
    const double y = table.y[j];
    const double z = table.z[j];
    if (x > e.maxX) e.maxX = x;
    if (x < e.minX) e.minX = x;
    if (y > e.maxY) e.maxY = y;
    if (y < e.minY) e.minY = y;
    if (z > e.maxZ) e.maxZ = z;
  }
  *bounds = e;
}

}  // namespace

int computeExtents(const FaceTable& table, int faceCount, Extents* extents) {
  Extents e;
  e.maxX = -999999999.0;
  e.maxY = -999999999.0;
  e.maxZ = -999999999.0;
  e.minX = 999999999.0;
  e.minY = 999999999.0;
  // Never look past the arrays, whatever count the caller passes.
  int64_t faces = faceCount < 0 ? 0 : faceCount;
  if (faces > table.capacity) faces = table.capacity;
  if (table.x == nullptr || table.y == nullptr || table.z == nullptr) faces = 0;
  const int64_t elements = faces * 4;
  // Each thread bounds its own stretch from the start values; the stretches'
  // bounds are then taken in order with the same strict comparisons. A value
  // moves a bound only when strictly beyond it, so the first of equal values
  // (+0.0 before -0.0, say) stays, exactly as one pass in order keeps it.
  const WorkCut cut = cutWork(elements, kExtentSlotsPerThread);
  std::vector<Extents> parts(static_cast<size_t>(cut.parts), e);
  runParts(cut, [&](int k, int64_t begin, int64_t end) {
    extendBounds(table, begin, end, &parts[static_cast<size_t>(k)]);
  });
  for (const Extents& part : parts) {
    if (part.maxX > e.maxX) e.maxX = part.maxX;
    if (part.minX < e.minX) e.minX = part.minX;
    if (part.maxY > e.maxY) e.maxY = part.maxY;
    if (part.minY < e.minY) e.minY = part.minY;
    if (part.maxZ > e.maxZ) e.maxZ = part.maxZ;
  }
  *extents = e;
  return 0;
}
