// The world file of a saved bitmap (NAME.bpw beside NAME.bmp): six lines
// that place the bitmap in the drawing's coordinates, as GIS programs read
// them. Save writes it with the bitmap (output/save_outputs.h).
#pragma once

#include <string>

// The centre of the upper-left pixel of a bitmap of side x side pixels
// whose grid starts at (originX, originY) with cells of cellSize: grid
// column 0 of row side - 1 (the image's top row is the grid's last,
// northernmost row), computed as the rasteriser samples a cell's centre.
// Every file that is placed where the bitmap lies (the GeoTIFF too) takes
// its corner from this, so that they agree to the bit.
struct PixelCentre {
  double x = 0.0;
  double y = 0.0;
};
PixelCentre upperLeftCentre(double cellSize, double originX, double originY, int side);

// The six lines for a bitmap of side x side pixels whose grid starts at
// (originX, originY) with cells of cellSize: the pixel size in X, two
// rotation terms of 0, the pixel size in Y (negative: the image's top row is
// the grid's last, northernmost row), then X and Y of the centre of the
// upper-left pixel (upperLeftCentre). Numbers are written in their shortest exact form.
std::string worldFileText(double cellSize, double originX, double originY, int side);
