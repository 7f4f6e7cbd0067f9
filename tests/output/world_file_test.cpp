// The world file, as text and as Save writes it beside the bitmap, read back
// the way a GIS program reads it: GDAL's gdallocationinfo looks up the
// bitmap's pixel at a point in the drawing's coordinates. That test skips
// itself when GDAL's tools are absent (the test set-up installs them).
#include "output/world_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid/rasterizer.h"
#include "output/save_outputs.h"
#include "tests/output/output_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

namespace {

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST(WorldFile, SaysThePixelSizeAndTheCentreOfTheUpperLeftPixel) {
  // Column 0 and row 512 (the top row) of a grid from (0, 0) with cells of
  // 20 / 512, at their centres; every figure exact in binary.
  EXPECT_EQ("0.0390625\n0\n0\n-0.0390625\n0.01953125\n20.01953125\n",
            worldFileText(20.0 / 512, 0.0, 0.0, 513));
  // From (-8, 1000) with cells of 0.25 and 257 points a side: the top row
  // is row 256, whose centres lie at 1000 + 64.125.
  EXPECT_EQ("0.25\n0\n0\n-0.25\n-7.875\n1064.125\n", worldFileText(0.25, -8.0, 1000.0, 257));
}

// Each number reads back as the very double it stands for, however many
// digits that takes: a GIS program places the bitmap where the grid lies.
TEST(WorldFile, NumbersReadBackExactly) {
  const double cells[] = {0.1, 1.0 / 3, 20.0 / 512 + 1e-17, 12345.678901234567};
  for (double cell : cells) {
    SCOPED_TRACE(cell);
    const std::vector<std::string> lines = linesOf(worldFileText(cell, -2.15, 1e6 / 7, 2049));
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(cell, std::strtod(lines[0].c_str(), nullptr));
    EXPECT_EQ(-cell, std::strtod(lines[3].c_str(), nullptr));
    EXPECT_EQ(cell * 0.5 + -2.15, std::strtod(lines[4].c_str(), nullptr));
    EXPECT_EQ(2048 * cell + cell * 0.5 + 1e6 / 7, std::strtod(lines[5].c_str(), nullptr));
  }
}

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

class WorldFileOfSave : public OutputTest {
 protected:
  // The faces into app.faces, four slots each.
  void giveFaces(const std::vector<FaceCorners>& faces) {
    const uint64_t slots = 4 * faces.size();
    app.faces.x = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
    app.faces.y = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
    app.faces.z = static_cast<double*>(allocateZeroed(slots * sizeof(double)));
    ASSERT_NE(nullptr, app.faces.z);
    app.faces.capacity = static_cast<int64_t>(faces.size());
    for (size_t f = 0; f < faces.size(); ++f) {
      for (size_t k = 0; k < 4; ++k) {
        const Corner& c = faces[f].c[k];
        app.faces.x[4 * f + k] = c.x;
        app.faces.y[4 * f + k] = c.y;
        app.faces.z[4 * f + k] = c.z;
      }
    }
    app.faceCount = static_cast<int>(faces.size());
  }
};

TEST_F(WorldFileOfSave, PlacesTheHighestVertexOnTheBrightestPixel) {
  if (std::system("gdallocationinfo --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gdallocationinfo not installed";
  }
  // A low plain 40 x 20 and one steep peak off its centre, on a grid from
  // (0, 0) with cells of 40 / 512 (the automatic scale of this drawing at
  // N = 2): the peak lies just beside the centre of cell (row 64, column
  // 384), where the bitmap has its one brightest pixel. (A cell centre right
  // on the apex, where four faces meet, would lie on their edges.)
  const double cell = 40.0 / 512;
  const double cx = 384.5 * cell;
  const double cy = 64.5 * cell;
  const double px = cx + 0.1 * cell;
  const double py = cy + 0.1 * cell;
  const double r = 2.0;
  const Corner apex = {px, py, 10};
  const Corner a = {px - r, py - r, 1}, b = {px + r, py - r, 1}, c = {px + r, py + r, 1},
               d = {px - r, py + r, 1};
  giveFaces({triangle({0, 0, 0.5}, {40, 0, 0.5}, {0, 20, 0.5}),
             triangle({40, 0, 0.5}, {40, 20, 0.5}, {0, 20, 0.5}), triangle(a, b, apex),
             triangle(b, c, apex), triangle(c, d, apex), triangle(d, a, apex)});
  giveGrid(2);
  app.cellSize = cell;
  app.displayFactor = 255 * cell / 10;  // the apex's height is white
  ASSERT_EQ(app.faceCount, rasterizeFaces(app.faceCount));
  TempDir dir;
  const std::string bitmap = dir.file("peak.bmp");
  const CommandResult saved =
      saveOutputs({{OutputKind::kBitmap, bitmap}, {OutputKind::kWorldFile, dir.file("peak.bpw")}});
  ASSERT_EQ(Status::kOk, saved.status);

  const int peak = greyAt(bitmap, px, py);
  EXPECT_GE(peak, 250);  // the sample beside the apex, a little below it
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
