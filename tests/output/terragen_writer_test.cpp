/*
 * Tests the terrain-file builder and writer. buildTerragenImage fills the work buffer with an
 * image whose length terragenFileLength predicts, and readTer parses that image back into a
 * TerFile so tests compare header fields and elevations rather than raw bytes. The fixture's
 * build() chains the two. Cases cover the size per multiplier, the exact header bytes, how heights
 * are scaled, truncated and clamped, the switch from the normal to the coarse scale, refusals that
 * leave the buffer untouched, the rename to ".ter", and writing the file beside the drawing,
 * including a reported failure.
 */
#include "output/terragen_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "tests/output/output_fixture.h"
#include "tests/support/test_files.h"

namespace {

// What a reader of the terrain format finds in a file: the 16-byte
// signature, then 4-byte chunk markers, each chunk padded to four bytes,
// up to the "EOF " marker, which must end the file.
struct TerFile {
  // Set at the first problem found; parsing still returns whatever fields were read before it.
  std::string error;  // empty when the file reads cleanly
  // -1 marks a chunk that never appeared, so a missing SIZE, XPTS or YPTS fails the equality
  // checks instead of passing as 0.
  int size = -1;
  int xpts = -1;
  int ypts = -1;
  int heightScale = -1;
  int baseHeight = -1;
  std::vector<int> elevations;  // point (x, y) at y * xpts + x

  // Only valid once ALTW has been read; x is the grid column and y the grid row, as the placement
  // test checks.
  int at(int x, int y) const { return elevations[static_cast<size_t>(y) * xpts + x]; }
};

// Little-endian signed 16-bit value: bytes 0x00 0x02 give 512, bytes 0xFF 0xFF give -1.
int readInt16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

TerFile readTer(const std::string& b) {
  TerFile f;
  if (b.compare(0, 16, "TERRAGENTERRAIN ") != 0) {
    f.error = "no signature";
    return f;
  }
  size_t at = 16;
  // Each pass needs a whole 4-byte marker; running out without meeting "EOF " ends in the "no EOF
  // marker" error below.
  while (at + 4 <= b.size()) {
    const std::string marker = b.substr(at, 4);
    at += 4;
    if (marker == "EOF ") {
      if (at != b.size()) f.error = "bytes after EOF";
      return f;
    }
    // Every chunk other than EOF carries at least four bytes after its marker, so a file cut
    // inside them stops here.
    if (at + 4 > b.size()) break;
    // These three chunks hold one 16-bit value followed by two zero bytes.
    if (marker == "SIZE" || marker == "XPTS" || marker == "YPTS") {
      int value = readInt16(b, at);
      if (readInt16(b, at + 2) != 0) f.error = "padding of " + marker;
      (marker == "SIZE" ? f.size : marker == "XPTS" ? f.xpts : f.ypts) = value;
      at += 4;
    } else if (marker == "ALTW") {
      f.heightScale = readInt16(b, at);
      f.baseHeight = readInt16(b, at + 2);
      at += 4;
      // The elevation count comes from XPTS and YPTS, so those chunks must come before ALTW.
      const size_t points = static_cast<size_t>(f.xpts) * f.ypts;
      if (f.xpts < 0 || f.ypts < 0 || at + 2 * points > b.size()) break;
      for (size_t i = 0; i < points; ++i) f.elevations.push_back(readInt16(b, at + 2 * i));
      at += 2 * points;
      // Elevation data whose byte count is not a multiple of four is followed by zero padding; 257
      // x 257 points give 132098 bytes, so after the 48-byte header two zero bytes come before
      // "EOF ".
      for (; at % 4 != 0; ++at)
        if (b[at] != 0) f.error = "padding after ALTW";
    } else {
      f.error = "unknown chunk " + marker;
      return f;
    }
  }
  f.error = "no EOF marker";
  return f;
}

class TerragenWriter : public OutputTest {
 protected:
  // EXPECT rather than ASSERT lets the test carry on and show what the parsed image holds even
  // when the build fails.
  TerFile build() {
    int64_t length = -1;
    EXPECT_EQ(Status::kOk, buildTerragenImage(&length));
    return readTer(image(length));
  }
};

TEST_F(TerragenWriter, SizesAndHeaderFollowTheMultiplier) {
  struct Case {
    int n;
    int64_t length;
    int normalScale;
    int coarseScale;
  };
  // Length is 48 header bytes plus 2 bytes per point, padded to four, plus the 4-byte EOF marker:
  // for N = 1, 48 + 2 x 257 x 257 = 132146, padded to 132148, plus 4 gives 132152. The normal
  // scale is 2048 / N and the coarse one 8192 / N, both truncated (2048 / 3 = 682).
  const Case cases[] = {
      {1, 132152, 2048, 8192}, {2, 526392, 1024, 4096}, {3, 1182776, 682, 2730},
      {4, 2101304, 512, 2048}, {5, 3281976, 409, 1638}, {6, 4724792, 341, 1365},
      {7, 6429752, 292, 1170}, {8, 8396856, 256, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    restart(c.n);
    EXPECT_EQ(c.length, terragenFileLength(c.n));
    int64_t length = -1;
    ASSERT_EQ(Status::kOk, buildTerragenImage(&length));
    ASSERT_EQ(c.length, length);
    TerFile f = readTer(image(length));
    EXPECT_EQ("", f.error);
    EXPECT_EQ(c.n * 256, f.size);
    EXPECT_EQ(c.n * 256 + 1, f.xpts);
    EXPECT_EQ(c.n * 256 + 1, f.ypts);
    EXPECT_EQ(c.normalScale, f.heightScale);
    EXPECT_EQ(0, f.baseHeight);
    EXPECT_EQ(std::vector<int>(f.elevations.size(), 0), f.elevations);

    // One point out of range switches the file to the coarse scale.
    cell(c.n * 256, c.n * 256) = 1e9;
    // The last point of the grid is set huge; only the height scale is compared because the
    // elevations were checked on the flat grid above.
    EXPECT_EQ(c.coarseScale, build().heightScale);
  }
  // Multiplier 0 gives length 0.
  EXPECT_EQ(0, terragenFileLength(0));
}

TEST_F(TerragenWriter, HeaderBytesForMultiplierTwo) {
  giveGrid(2);
  // Nothing of an earlier image may survive.
  fillWork(0xFF);
  int64_t length = 0;
  ASSERT_EQ(Status::kOk, buildTerragenImage(&length));
  const std::string b = image(length);
  const std::string expected = std::string("TERRAGEN") +                      // signature
                               "TERRAIN " +                                   // blank at offset 15
                               "SIZE" + std::string("\x00\x02\x00\x00", 4) +  // 512
                               "XPTS" + std::string("\x01\x02\x00\x00", 4) +  // 513
                               "YPTS" + std::string("\x01\x02\x00\x00", 4) +  // 513
                               "ALTW" + std::string("\x00\x04", 2) +          // scale 1024
                               std::string("\x00\x00", 2);                    // base height
  // 16 signature bytes and four 8-byte chunks: SIZE, XPTS, YPTS and the first half of ALTW, whose
  // other half is the base height.
  EXPECT_EQ(expected, b.substr(0, 48));
  // 2 x 513 x 513 = 526338 elevation bytes end two bytes short of a multiple of four, so two zero
  // padding bytes precede "EOF ".
  EXPECT_EQ(std::string("\x00\x00", 2) + "EOF ", b.substr(b.size() - 6));
  EXPECT_EQ(std::string(2 * 513 * 513, '\0'), b.substr(48, 2 * 513 * 513));
}

TEST_F(TerragenWriter, ElevationsAreScaledTruncatedAndPlacedByRowAndColumn) {
  giveGrid(1);
  // Heights are divided by the cell size, then multiplied by 32 on the normal scale at N = 1.
  app.cellSize = 0.5;
  cell(3, 5) = 1.0;    // 1 / 0.5 x 32 = 64
  cell(0, 256) = 0.3;  // 0.3 / 0.5 x 32 = 19.2, truncated
  cell(256, 0) = 2.5;  // 160, the last row
  TerFile f = build();
  ASSERT_EQ("", f.error);
  EXPECT_EQ(64, f.at(5, 3));
  EXPECT_EQ(19, f.at(256, 0));
  EXPECT_EQ(160, f.at(0, 256));
  // The transposed position stays 0, showing rows and columns are not swapped.
  EXPECT_EQ(0, f.at(3, 5));
  EXPECT_EQ(2048, f.heightScale);
}

// Every point of a row is stored by the one-point rule, whatever its place
// among its neighbours: a run of awkward heights laid along rows at every
// offset, on the normal and the coarse scale.
TEST_F(TerragenWriter, EveryPointOfARowFollowsTheOnePointRule) {
  // Infinity and NaN are among the heights because the rule must say what each one stores.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // On the normal scale 1023.96875 is 32767 and -1024.03125 is -32769; on
  // the coarse one 4095.875 is 32767 and -4096.125 is -32769.
  const double heights[] = {0.0,      -0.0,       1e-300,   0.03,     1.0,      -1.0,
                            -0.03,    1023.96875, 1023.968, -1024.0,  -1024.01, -1024.03125,
                            1e300,    -1e300,     -inf,     nan,      4096.0,   -4096.125,
                            4095.875, -0.001,     4095.99,  -4096.03, -4096.2,  2e9};
  const int count = static_cast<int>(std::size(heights));
  // The expected value for one point: truncate toward zero within range, clamp to 32767 at or
  // above 32768, clamp to -32768 at or below -32769, and store 0 for NaN, which fails all three
  // comparisons.
  auto rule = [](double h, int factor) {
    const double v = h / 1.0 * factor * 1;
    if (v >= 32768.0) return 32767;
    if (v > -32769.0) return static_cast<int>(std::trunc(v));
    if (v <= -32769.0) return -32768;
    return 0;
  };
  // Without the heights of 1024 and more every point fits the normal scale.
  for (const bool high : {false, true}) {
    SCOPED_TRACE(high ? "coarse" : "normal");
    restart(1);
    // Eight rows with the index (col + row) % 24 put every height at every column offset and
    // beside every other height.
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 257; ++col) {
        const double h = heights[(col + row) % count];
        // In the normal pass heights of 1024 or more are zeroed so nothing forces the coarse
        // scale; NaN and the very low heights stay, since only a too-high point switches scales
        // and low ones are clamped.
        cell(row, col) = high || !(h >= 1024.0) ? h : 0.0;
      }
    }
    TerFile f = build();
    ASSERT_EQ("", f.error);
    // The normal factor 32 times the scale 2048 equals the coarse factor 8 times 8192.
    const int factor = high ? 8 : 32;
    EXPECT_EQ(high ? 8192 : 2048, f.heightScale);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 257; ++col) {
        ASSERT_EQ(rule(cell(row, col), factor), f.at(col, row))
            << "height " << cell(row, col) << " at " << col << ", " << row;
      }
    }
  }
}

TEST_F(TerragenWriter, OnePointBeyond32767SwitchesEveryPointToTheCoarseScale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int n;
    double cellSize;
    double high;  // at point (10, 20)
    int storedHigh;
    double low;  // at point (11, 20)
    int storedLow;
    int scale;
  };
  // At N = 1 the normal factor is 32, so 1023.96875 x 32 = 32767 still fits while 1024 x 32 =
  // 32768 does not and switches to factor 8 (1024 x 8 = 8192). At N = 2 the factors double:
  // 511.984375 x 64 = 32767 and 512 x 16 = 8192.
  const Case cases[] = {
      {"exactly 32767 stays normal", 1, 1.0, 1023.96875, 32767, 1.0, 32, 2048},
      {"32768 turns coarse", 1, 1.0, 1024.0, 8192, 1.0, 8, 8192},
      {"N = 2, exactly 32767", 2, 1.0, 511.984375, 32767, 1.0, 64, 1024},
      {"N = 2, 32768", 2, 1.0, 512.0, 8192, 1.0, 16, 4096},
      {"too high even when coarse", 1, 1.0, 1e300, 32767, 1.0, 8, 8192},
      {"infinite height", 1, 1.0, inf, 32767, 1.0, 8, 8192},
      // cellSize 0: a positive height is infinitely high, a zero one (0 / 0)
      // is stored as 0 rather than an undefined conversion.
      {"cellSize 0", 1, 0.0, 1.0, 32767, 0.0, 0, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.n);
    app.cellSize = c.cellSize;
    cell(20, 10) = c.high;
    cell(20, 11) = c.low;
    TerFile f = build();
    ASSERT_EQ("", f.error);
    EXPECT_EQ(c.scale, f.heightScale);
    EXPECT_EQ(c.storedHigh, f.at(10, 20));
    EXPECT_EQ(c.storedLow, f.at(11, 20));
  }
}

TEST_F(TerragenWriter, SizeAndScaleComeFromTheGridWhenTheMultiplierChangedSinceConvert) {
  struct Case {
    int gridN;
    // The value is set after the grid was built, so only the grid's own multiplier may decide size
    // and scale.
    int boxN;  // gridMultiplier as FIX or the grid box left it
  };
  const Case cases[] = {{1, 8}, {1, 0}, {1, -3}, {1, 12}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gridN << " / " << c.boxN);
    restart(c.gridN);
    const int last = c.gridN * 256;
    // With a height of 1.0 the last point stores 32 x gridN, so the expected value also shows
    // which multiplier was used.
    cell(last, last) = 1.0;
    app.gridMultiplier = c.boxN;
    int64_t length = 0;
    ASSERT_EQ(Status::kOk, buildTerragenImage(&length));
    EXPECT_EQ(terragenFileLength(c.gridN), length);
    TerFile f = readTer(image(length));
    ASSERT_EQ("", f.error);
    EXPECT_EQ(last + 1, f.xpts);
    EXPECT_EQ(2048 / c.gridN, f.heightScale);
    EXPECT_EQ(32 * c.gridN, f.at(last, last));
  }
}

TEST_F(TerragenWriter, RefusesWithoutGridOrRoomAndLeavesTheBufferAlone) {
  // A refused build must leave the caller's length as it was, so it starts at a recognisable 7.
  int64_t length = 7;
  EXPECT_EQ(Status::kRejected, buildTerragenImage(&length));  // no grid yet
  giveGrid(1);
  // A buffer one byte shorter than the image is refused outright rather than partly filled.
  giveWorkBuffer(terragenFileLength(1) - 1);
  fillWork(0xAB);
  EXPECT_EQ(Status::kRejected, buildTerragenImage(&length));
  EXPECT_EQ(std::string(static_cast<size_t>(app.work.size), '\xAB'), image(app.work.size));
  EXPECT_EQ(7, length);
  releaseWorkBuffer(&app.work);
  EXPECT_EQ(Status::kRejected, buildTerragenImage(&length));
}

TEST_F(TerragenWriter, RenamesOnlyTheExtensionOfTheLastComponent) {
  // Dots in folder names such as "maps.old" must not be taken for the extension; a name without a
  // dot, or ending in one, just gets ".ter".
  expectRenames(renameToTer, {
    {"/maps.old/site.bmp", "/maps.old/site.ter"}, {"/a/b.x", "/a/b.ter"}, {"site.dxf", "site.ter"},
        {"a.b.DXF", "a.b.ter"},
        // No '.' in the name itself.
        {"/maps.old/site", "/maps.old/site.ter"}, {"site", "site.ter"}, {"dir/x.", "dir/x.ter"},
#if defined(_WIN32)
        // Windows' separators.
        {"C:\\maps.old\\site", "C:\\maps.old\\site.ter"},
        {"\\\\server\\maps.old\\site.dxf", "\\\\server\\maps.old\\site.ter"},
#endif
  });
}

TEST_F(TerragenWriter, WritesTheFileBesideTheDrawing) {
  TempDir dir;
  giveGrid(1);
  // 0.125 x 32 = 4 on the normal scale of N = 1.
  cell(7, 9) = 0.125;  // 4
  app.filePath = dir.file("site.bmp");
  ASSERT_EQ(Status::kOk, writeTerragenFile().status);
  // Writing also changes app.filePath to the terrain file's path.
  EXPECT_EQ(dir.file("site.ter"), app.filePath);
  const std::string bytes = readFileBytes(dir.file("site.ter"));
  EXPECT_EQ(132152u, bytes.size());
  TerFile f = readTer(bytes);
  ASSERT_EQ("", f.error);
  EXPECT_EQ(4, f.at(9, 7));
}

TEST_F(TerragenWriter, ReportsAFileThatCouldNotBeWritten) {
  TempDir dir;
  giveGrid(1);
  // A folder where the file should go: refused even by root.
  ASSERT_EQ(0, mkdir(dir.file("site.ter").c_str(), 0755));
  app.filePath = dir.file("site.bmp");
  CommandResult r = writeTerragenFile();
  EXPECT_EQ(Status::kWriteFailed, r.status);
  EXPECT_EQ(EISDIR, r.error);
  EXPECT_EQ(dir.file("site.ter"), r.path);
  struct stat st;
  ASSERT_EQ(0, stat(dir.file("site.ter").c_str(), &st));
  // The directory in the way is left in place, not replaced.
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Nothing built, nothing renamed.
  releaseHeightGrid(&app.grid);
  app.filePath = dir.file("other.bmp");
  r = writeTerragenFile();
  EXPECT_EQ(Status::kWriteFailed, r.status);
  EXPECT_EQ(dir.file("other.bmp"), r.path);
  EXPECT_EQ(dir.file("other.bmp"), app.filePath);
  EXPECT_FALSE(fileExists(dir.file("other.ter")));
}

}  // namespace
