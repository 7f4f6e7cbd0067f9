// The terrain file (.ter) of the HeightGrid.
#pragma once

#include <cstdint>
#include <string>

#include "core/app_state.h"

// Length of the terrain file of a grid of multiplier n: 2 x side^2 + 54; 0
// for a multiplier below 1.
int64_t terragenFileLength(int multiplier);

// Builds the terrain file image of app.grid in app.work, sized and scaled by
// the grid's own multiplier (heightGridMultiplier), and stores its length.
// Returns 0, or -1 when there is no grid or no room (app.work is then
// untouched).
int buildTerragenImage(int64_t* length);

// What the terrain file is built from, taken from the state record on the
// thread that owns it, so that the image can be built on another.
struct TerrainSource {
  const double* cells = nullptr;
  int64_t stride = 0;  // cells from one grid row to the next
  int multiplier = 0;  // the grid's own (heightGridMultiplier)
  double cellSize = 0.0;
};
TerrainSource terrainSourceOfGrid();

// buildTerragenImage from `source` into out[0, room) instead of app.work.
int buildTerragenImageAt(const TerrainSource& source, unsigned char* out, int64_t room,
                         int64_t* length);

// Replaces what follows the last '.' of the path's last component (after
// the last '/') with "ter"; a name without a '.' gets ".ter" appended.
// Returns 0.
int renameToTer(std::string* path);

// buildTerragenImage, then renames app.filePath to .ter and writes the file
// with writeWorkBuffer, whole or not at all. Returns kOk, or kWriteFailed
// with the path and errno of the failure (errno 0 and the path left as it
// was when nothing could be built).
CommandResult writeTerragenFile();
