// The FaceTable's storage and the Extents of its faces.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Releases the table's arrays and allocates each anew, zero-filled, with room
// for 2 x countedFaces faces (8 x countedFaces doubles), since every counted
// entity may split into two triangles. Returns kOk, or kNoMemory when any of
// the three arrays cannot be had or its size does not fit (the table is then
// empty).
Status allocateFaceTable(FaceTable* table, int64_t countedFaces);

// Overwrites all five fields of `extents` with the bounds of every vertex
// slot (slot 3 included) of faces 0 to faceCount - 1. The bounds start at
// -999,999,999 (maximums) and +999,999,999 (minimums) and move only on a
// strictly larger or smaller value. Returns 0.
int computeExtents(const FaceTable& table, int faceCount, Extents* extents);
