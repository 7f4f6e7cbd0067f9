// The world file of a saved bitmap (NAME.bpw beside NAME.bmp): six lines
// that place the bitmap in the drawing's coordinates, as GIS programs read
// them.
#pragma once

#include <string>

// The six lines for a bitmap of side x side pixels whose grid starts at
// (originX, originY) with cells of cellSize: the pixel size in X, two
// rotation terms of 0, the pixel size in Y (negative: the image's top row is
// the grid's last, northernmost row), then X and Y of the centre of the
// upper-left pixel. Numbers are written in their shortest exact form.
std::string worldFileText(double cellSize, double originX, double originY, int side);

// NAME.bpw for the bitmap path NAME.bmp.
std::string worldFilePath(const std::string& bitmapPath);

// Writes `text` to `path` through a new file beside it that replaces it only
// once written whole, so a failure leaves what was there. Returns 0, or -1
// with *error set to the errno of the failed operation.
int writeTextFile(const std::string& path, const std::string& text, int* error);
