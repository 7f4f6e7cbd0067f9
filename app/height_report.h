// What the heights of the conversion in force tell whoever imports the
// saved height images: their range, the figures an engine's importer needs
// to put the 16-bit levels at their true heights, and what the terrain file
// lost. The batch front end prints them (its JSON objects, its warning of
// clipped points).
#pragma once

#include <cstdint>

#include "core/status.h"
#include "output/height_figures.h"
#include "output/height_levels.h"

struct HeightReport {
  CoveredHeights covered;      // count 0: no face covers any cell
  int64_t terrainClipped = 0;  // points the terrain file stores at its ceiling
  // Metres per drawing unit, as the engine figures take them: 0.001 under
  // the fixed millimetre scale, else 1 (a drawing at the fixed metre scale,
  // and one at the automatic scale, whose units the program cannot know,
  // is taken to be in metres).
  double metresPerUnit = 1.0;
  EngineFigures engine;  // for the levels of the PNG and the RAW image
};

// The report of app.grid as Save writes it. Returns kOk, or kRejected when
// there is no conversion (*report then untouched).
Status reportHeights(HeightReport* report);

// The points the terrain file of app.grid stores at its ceiling (see
// output/height_figures.h); 0 when there is no conversion.
int64_t terrainClippedPoints();
