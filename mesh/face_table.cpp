#include "mesh/face_table.h"

#include <cstdint>

int allocateFaceTable(FaceTable* table, int64_t countedFaces) {
  releaseFaceTable(table);
  // Each array holds 8 doubles per counted entity: four slots for each of the
  // two triangles a quad may become.
  if (countedFaces < 0 || countedFaces > INT64_MAX / 64) return kNoMemory;
  const uint64_t bytes = static_cast<uint64_t>(countedFaces) * 64u;
  table->x = static_cast<double*>(allocateZeroed(bytes));
  table->y = static_cast<double*>(allocateZeroed(bytes));
  table->z = static_cast<double*>(allocateZeroed(bytes));
  if (table->x == nullptr || table->y == nullptr || table->z == nullptr) {
    releaseFaceTable(table);
    return kNoMemory;
  }
  table->capacity = countedFaces * 2;
  return kOk;
}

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
  for (int64_t j = 0; j < elements; ++j) {
    const double x = table.x[j];
    const double y = table.y[j];
    const double z = table.z[j];
    if (x > e.maxX) e.maxX = x;
    if (x < e.minX) e.minX = x;
    if (y > e.maxY) e.maxY = y;
    if (y < e.minY) e.minY = y;
    if (z > e.maxZ) e.maxZ = z;
  }
  *extents = e;
  return kOk;
}
