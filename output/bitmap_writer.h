// The greyscale bitmap (.bmp) of the HeightGrid.
#pragma once

#include <cstdint>
#include <string>

// Length of the bitmap file of a grid of multiplier n:
// (3 x side + side mod 4) x side + 54.
int64_t bitmapFileLength(int multiplier);

// Builds the 24-bit greyscale bitmap of app.grid in app.work. Returns 0, or
// -1 when there is no grid or no room.
int buildBitmap();

// Replaces the last three characters of the path with "bmp". Returns 0.
int renameToBmp(std::string* path);
