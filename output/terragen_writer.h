// The terrain file (.ter) of the HeightGrid.
#pragma once

#include <cstdint>
#include <string>

// Length of the terrain file of a grid of multiplier n: 2 x side^2 + 54.
int64_t terragenFileLength(int multiplier);

// Builds the terrain file image of app.grid in app.work and stores its
// length. Returns 0, or -1 when there is no grid or no room.
int buildTerragenImage(int64_t* length);

// Replaces what follows the last '.' of the path's last component with
// "ter"; a name without a '.' gets ".ter" appended. Returns 0.
int renameToTer(std::string* path);

// buildTerragenImage, then renames app.filePath to .ter and writes the file
// with writeWorkBuffer. Returns 0, or -1 when nothing could be built or the
// file could not be written.
int writeTerragenFile();
