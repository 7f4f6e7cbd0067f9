#include "output/world_file.h"

#include <charconv>

namespace {

std::string exact(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

}  // namespace

std::string worldFileText(double cellSize, double originX, double originY, int side) {
  // Pixel x of the bitmap is grid column x; its rows run bottom-up from
  // grid row 0, so the upper-left pixel is column 0 of row side - 1. The
  // centre of a cell is computed as the rasteriser samples it.
  const double centreX = cellSize * 0.5 + originX;
  const double centreY = (side - 1) * cellSize + cellSize * 0.5 + originY;
  return exact(cellSize) + "\n0\n0\n" + exact(-cellSize) + "\n" + exact(centreX) + "\n" +
         exact(centreY) + "\n";
}
