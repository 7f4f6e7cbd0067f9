#include "output/bitmap_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "grid/height_grid.h"
#include "tests/output/output_fixture.h"

namespace {

// What a reader of 24-bit uncompressed BMP files finds: rows padded to a
// multiple of four bytes, stored from the bottom of the picture up.
struct BmpFile {
  std::string error;  // empty when the file reads cleanly
  int width = 0;
  int height = 0;
  std::vector<std::vector<int>> rows;  // stored order: rows[0] is the bottom
  bool padsAreZero = true;

  int grey(int x, int storedRow) const { return rows[storedRow][x]; }
};

uint32_t readUint32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

BmpFile readBmp(const std::string& b) {
  BmpFile f;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    f.error = "no signature";
    return f;
  }
  const uint32_t dataOffset = readUint32(b, 10);
  f.width = static_cast<int32_t>(readUint32(b, 18));
  f.height = static_cast<int32_t>(readUint32(b, 22));
  if (readUint32(b, 14) != 40 || (readUint32(b, 26) & 0xFFFF) != 1 ||
      (readUint32(b, 28) & 0xFFFF) != 24 || readUint32(b, 30) != 0) {
    f.error = "not a plain 24-bit image";
    return f;
  }
  const size_t stride = (static_cast<size_t>(f.width) * 3 + 3) / 4 * 4;
  if (f.width <= 0 || f.height <= 0 || dataOffset + stride * f.height > b.size()) {
    f.error = "pixels missing";
    return f;
  }
  for (int y = 0; y < f.height; ++y) {
    const size_t row = dataOffset + y * stride;
    std::vector<int> greys;
    for (int x = 0; x < f.width; ++x) {
      const uint8_t blue = b[row + 3 * x], green = b[row + 3 * x + 1], red = b[row + 3 * x + 2];
      if (blue != green || green != red) f.error = "not grey";
      greys.push_back(blue);
    }
    for (size_t pad = 3 * static_cast<size_t>(f.width); pad < stride; ++pad)
      if (b[row + pad] != 0) f.padsAreZero = false;
    f.rows.push_back(greys);
  }
  return f;
}

class BitmapWriter : public OutputTest {
 protected:
  BmpFile build() {
    EXPECT_EQ(Status::kOk, buildBitmap());
    return readBmp(image(bitmapFileLength(heightGridMultiplier())));
  }
};

TEST_F(BitmapWriter, SizesFollowTheMultiplier) {
  struct Case {
    int n;
    int64_t length;
  };
  const Case cases[] = {{1, 198458},  {2, 790074},  {3, 1774906}, {4, 3152954},
                        {5, 4924218}, {6, 7088698}, {7, 9646394}, {8, 12597306}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    restart(c.n);
    EXPECT_EQ(c.length, bitmapFileLength(c.n));
    BmpFile f = build();
    EXPECT_EQ("", f.error);
    EXPECT_EQ(c.n * 256 + 1, f.width);
    EXPECT_EQ(c.n * 256 + 1, f.height);
  }
  EXPECT_EQ(0, bitmapFileLength(0));
}

TEST_F(BitmapWriter, HeaderBytesForMultiplierOne) {
  giveGrid(1);
  ASSERT_EQ(Status::kOk, buildBitmap());
  const std::string expected = std::string("BM") +               // signature
                               std::string(4, '\0') +            // file size, not filled in
                               std::string(4, '\0') +            // reserved
                               std::string("\x36\0\0\0", 4) +    // pixels at 54
                               std::string("\x28\0\0\0", 4) +    // information header 40
                               std::string("\x01\x01\0\0", 4) +  // width 257
                               std::string("\x01\x01\0\0", 4) +  // height 257, bottom-up
                               std::string("\x01\0", 2) +        // planes
                               std::string("\x18\0", 2) +        // 24 bits per pixel
                               std::string(24, '\0');            // compression, sizes, colours
  EXPECT_EQ(expected, image(54));
}

TEST_F(BitmapWriter, GreyIsTruncatedAndHeldToWhite) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double height;
    double cellSize;
    double displayFactor;
    int grey;
  };
  const Case cases[] = {
      {"255.9", 255.9, 1.0, 1.0, 255},
      {"256", 256.0, 1.0, 1.0, 255},
      {"0.99", 0.99, 1.0, 1.0, 0},
      {"2 / 0.5 x 3", 2.0, 0.5, 3.0, 12},
      {"17.5 / 0.25 x 0.1", 17.5, 0.25, 0.1, 7},
      {"far beyond white", 1e300, 1.0, 1e10, 255},
      {"infinite", inf, 1.0, 1.0, 255},
      {"0 / 0 is black", 0.0, 0.0, 1.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(1);
    app.cellSize = c.cellSize;
    app.displayFactor = c.displayFactor;
    cell(4, 6) = c.height;
    BmpFile f = build();
    ASSERT_EQ("", f.error);
    EXPECT_EQ(c.grey, f.grey(6, 4));
    EXPECT_EQ(0, f.grey(5, 4));  // a height of 0 beside it
  }
}

// Every point of a row is grey by the one-point rule, whatever its place
// among its neighbours: a run of awkward heights laid along rows at every
// offset, with factors that make the scaling itself round.
TEST_F(BitmapWriter, EveryPointOfARowFollowsTheOnePointRule) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double heights[] = {0.0,   -0.0,  1e-300, 0.99,    1.0,   17.3,  254.999, 255.0,
                            255.9, 256.0, 256.1,  1e300,   inf,   -inf,  nan,     -1.0,
                            -0.5,  37.1,  99.9,   -1e-300, 128.5, 3.0e2, 2.55e2,  0.1};
  const int count = static_cast<int>(std::size(heights));
  auto rule = [](double h, double size, double factor) {
    const double v = h / size * factor;
    return v >= 256.0 ? 255 : v > 0.0 ? static_cast<int>(std::trunc(v)) : 0;
  };
  for (const double size : {1.0, 0.3, 0.0}) {
    for (const double factor : {1.0, 0.7}) {
      restart(1);
      app.cellSize = size;
      app.displayFactor = factor;
      // Row r holds the run from offset r, so each height stands at every
      // place modulo the vector widths.
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 257; ++col) cell(row, col) = heights[(col + row) % count];
      BmpFile f = build();
      ASSERT_EQ("", f.error);
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 257; ++col) {
          const double h = heights[(col + row) % count];
          ASSERT_EQ(rule(h, size, factor), f.grey(col, row))
              << "height " << h << " cellSize " << size << " factor " << factor << " at " << col
              << ", " << row;
        }
      }
    }
  }
}

TEST_F(BitmapWriter, WorldYGrowsUpThePicture) {
  giveGrid(1);
  app.displayFactor = 1.0;
  // A slope rising towards higher world Y, and one mark.
  for (int row = 0; row <= 256; ++row)
    for (int col = 0; col <= 256; ++col) cell(row, col) = row;
  cell(1, 2) = 200.0;
  BmpFile f = build();
  ASSERT_EQ("", f.error);
  EXPECT_EQ(0, f.grey(100, 0));      // bottom row of the picture: grid row 0
  EXPECT_EQ(255, f.grey(100, 256));  // top row: the highest world Y, white
  EXPECT_EQ(40, f.grey(100, 40));
  EXPECT_EQ(200, f.grey(2, 1));
  EXPECT_EQ(1, f.grey(3, 1));
}

TEST_F(BitmapWriter, PadBytesAreZeroWhateverTheBufferHeld) {
  giveGrid(2);
  fillWork(0xFF);
  BmpFile f = build();
  ASSERT_EQ("", f.error);
  EXPECT_TRUE(f.padsAreZero);
  EXPECT_EQ(0, f.grey(512, 512));
}

TEST_F(BitmapWriter, SizeComesFromTheGridWhenTheMultiplierChangedSinceConvert) {
  const int boxValues[] = {8, 0, -3, 12};
  for (int boxN : boxValues) {
    SCOPED_TRACE(boxN);
    restart(1);
    cell(256, 256) = 3.0;
    app.displayFactor = 1.0;
    app.gridMultiplier = boxN;
    BmpFile f = build();
    ASSERT_EQ("", f.error);
    EXPECT_EQ(257, f.width);
    EXPECT_EQ(3, f.grey(256, 256));
  }
}

TEST_F(BitmapWriter, RefusesWithoutGridOrRoomAndLeavesTheBufferAlone) {
  EXPECT_EQ(Status::kRejected, buildBitmap());  // no grid yet
  giveGrid(1);
  giveWorkBuffer(bitmapFileLength(1) - 1);
  fillWork(0xAB);
  EXPECT_EQ(Status::kRejected, buildBitmap());
  EXPECT_EQ(std::string(static_cast<size_t>(app.work.size), '\xAB'), image(app.work.size));
}

TEST_F(BitmapWriter, RenamesTheLastThreeCharacters) {
  expectRenames(renameToBmp, {
    {"/maps/site.ter", "/maps/site.bmp"}, {"/maps/site.dxf", "/maps/site.bmp"},
        {"/maps/SITE.DXF", "/maps/SITE.bmp"},
        // A name too short to hold three characters:
        // never reach into the folder's name.
        {"/maps.old/ab", "/maps.old/ab.bmp"}, {"ab", "ab.bmp"},
#if defined(_WIN32)
        // Windows' separators and a drive.
        {"C:\\maps.old\\ab", "C:\\maps.old\\ab.bmp"}, {"C:ab", "C:ab.bmp"},
#endif
  });
}

}  // namespace
