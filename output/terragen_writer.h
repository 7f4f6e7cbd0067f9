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
// Returns kOk, or kRejected when there is no grid or no room (app.work is then
// untouched).
Status buildTerragenImage(int64_t* length);

// Replaces what follows the last '.' of the path's last component (after
// the last '/') with "ter"; a name without a '.' gets ".ter" appended.
// Returns 0.
int renameToTer(std::string* path);

// buildTerragenImage, then renames app.filePath to .ter and writes the file
// with writeWorkBuffer, whole or not at all. Returns kOk, or kWriteFailed
// with the path and errno of the failure (errno 0 and the path left as it
// was when nothing could be built).
[[nodiscard]] CommandResult writeTerragenFile();
