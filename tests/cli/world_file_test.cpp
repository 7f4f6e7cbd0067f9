// The world file written with --world-file, read back the way a GIS
// program reads it: GDAL's gdallocationinfo looks up the bitmap's pixel at a
// point in the drawing's coordinates. The test skips itself when GDAL's
// tools are absent (the test set-up installs them).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/cli/convert_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// The grey of the bitmap's pixel at drawing point (x, y), or -1 when GDAL
// gives none (a point outside the bitmap).
int greyAt(const std::string& bitmap, double x, double y) {
  const std::string command = "gdallocationinfo -valonly -b 1 -geoloc '" + bitmap + "' " +
                              dxfNumber(x) + " " + dxfNumber(y) + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char line[64] = {};
  bool read = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  return read && line[0] >= '0' && line[0] <= '9' ? std::atoi(line) : -1;
}

TEST_F(OrvalisConvert, WorldFilePlacesTheHighestVertexOnTheBrightestPixel) {
  if (std::system("gdallocationinfo --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gdallocationinfo not installed";
  }
  // A low plain 40 x 20 and one steep peak off its centre. The automatic
  // scale puts the grid's origin at (0, 0) with cells of 40 / 512, and the
  // peak just beside the centre of cell (row 64, column 384), where the
  // bitmap has its one brightest pixel. (A cell centre right on the apex,
  // where four faces meet, would lie on their edges.)
  const double cell = 40.0 / 512;
  const double cx = 384.5 * cell;
  const double cy = 64.5 * cell;
  const double px = cx + 0.1 * cell;
  const double py = cy + 0.1 * cell;
  const double r = 2.0;
  const Corner apex = {px, py, 10};
  const Corner a = {px - r, py - r, 1}, b = {px + r, py - r, 1}, c = {px + r, py + r, 1},
               d = {px - r, py + r, 1};
  ASSERT_TRUE(writeFileBytes(
      dir.file("peak.dxf"),
      dxfWithFaces({triangle({0, 0, 0.5}, {40, 0, 0.5}, {0, 20, 0.5}),
                    triangle({40, 0, 0.5}, {40, 20, 0.5}, {0, 20, 0.5}), triangle(a, b, apex),
                    triangle(b, c, apex), triangle(c, d, apex), triangle(d, a, apex)})));
  Outcome run1 = run({"-a", "--world-file", "peak.dxf"});
  ASSERT_EQ(0, run1.status) << run1.err;
  const std::string bitmap = dir.file("peak.bmp");

  const int peak = greyAt(bitmap, px, py);
  EXPECT_GE(peak, 250);  // A maps the highest point to white, give or take rounding
  // Anywhere in the peak's pixel gives the same pixel: no half-pixel shift.
  for (double f : {-0.45, 0.45}) {
    EXPECT_EQ(peak, greyAt(bitmap, cx + f * cell, cy + f * cell)) << f;
    EXPECT_EQ(peak, greyAt(bitmap, cx + f * cell, cy - f * cell)) << f;
  }
  // One pixel off in any direction is darker; the plain and the point
  // mirrored across the drawing are dark.
  const struct { double dx, dy; } neighbours[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& n : neighbours) {
    int grey = greyAt(bitmap, cx + n.dx * cell, cy + n.dy * cell);
    EXPECT_GE(grey, 0);
    EXPECT_LT(grey, peak) << n.dx << " " << n.dy;
  }
  EXPECT_LT(greyAt(bitmap, px, 20 - py), 30);
  EXPECT_LT(greyAt(bitmap, 40 - px, py), 30);
}

}  // namespace
