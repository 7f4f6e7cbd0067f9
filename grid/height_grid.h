// The HeightGrid's storage.
#pragma once

#include "core/app_state.h"

// Allocates side x side zero-filled doubles and as many coverage bytes
// (all 0: no cell covered) and, once it has both, releases the old grid and
// puts the new one in its place. Returns kOk, kUnprocessable for a side
// below 1, or kNoMemory; the old grid is then kept as it was.
Status allocateHeightGrid(HeightGrid* grid, int side);

// The multiplier the current grid was converted with, (side - 1) / 256, or 0
// when there is no grid. Readers of the grid size and scale with this rather
// than with app.gridMultiplier, which FIX and the grid box may have changed
// since the conversion.
int heightGridMultiplier();
