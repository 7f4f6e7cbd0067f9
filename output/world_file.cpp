#include "output/world_file.h"

#include <charconv>

namespace {

std::string exact(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

}  // namespace

PixelCentre upperLeftCentre(double cellSize, double originX, double originY, int side) {
  // Pixel x of the bitmap is grid column x; its rows run bottom-up from
  // grid row 0, so the upper-left pixel is column 0 of row side - 1.
  PixelCentre centre;
  centre.x = cellSize * 0.5 + originX;
  centre.y = (side - 1) * cellSize + cellSize * 0.5 + originY;
  return centre;
}

std::string worldFileText(double cellSize, double originX, double originY, int side) {
  const PixelCentre centre = upperLeftCentre(cellSize, originX, originY, side);
  return exact(cellSize) + "\n0\n0\n" + exact(-cellSize) + "\n" + exact(centre.x) + "\n" +
         exact(centre.y) + "\n";
}
