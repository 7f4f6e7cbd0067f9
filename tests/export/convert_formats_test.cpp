// orvalis-convert writing every format of one drawing in one run, each read
// back the way other programs read it: the GeoTIFF with GDAL, placed where
// the bitmap with its world file lies and agreeing with the terrain file;
// the PNG with libpng; the RAW image against the PNG; and a blocked file
// failing the whole Save.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/export/raster_readers.h"
#include "tests/output/output_fixture.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

#ifdef ORVALIS_CONVERT_PATH
namespace {

// A site of 40 x 40 in projected coordinates: a slope in the west (X 0 to
// 16 from its corner), no face from 16 to 24, a lower slope in the east.
const double kEast = 500000.0, kNorth = 5400000.0;
std::string site() {
  auto at = [](double x, double y, double z) { return Corner{kEast + x, kNorth + y, z}; };
  return dxfWithFaces({quad(at(0, 0, 110), at(16, 0, 120), at(16, 40, 130), at(0, 40, 115)),
                       quad(at(24, 0, 105), at(40, 0, 102), at(40, 40, 103), at(24, 40, 104))});
}
constexpr int kSide = 513;

std::string allFormats(const std::string& grid) {
  return std::string(ORVALIS_CONVERT_PATH) + " -n " + grid +
         " -a --world-file --format ter,bmp,png,r16,tif --epsg 32633 --json site.dxf";
}

// Runs `command` in `dir`; its exit status, standard output and error.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};
ProgramRun runIn(const TempDir& dir, const std::string& command) {
  const std::string err = dir.file(".err");
  const std::string out = dir.file(".out");
  const int status =
      std::system(("cd '" + dir.path() + "' && " + command + " >.out 2>.err").c_str());
  ProgramRun r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFileBytes(out);
  r.err = readFileBytes(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

int16_t terrainPoint(const std::string& ter, int row, int col) {
  const size_t at = 48 + 2 * (static_cast<size_t>(row) * kSide + col);
  return static_cast<int16_t>(static_cast<unsigned char>(ter[at]) |
                              static_cast<unsigned char>(ter[at + 1]) << 8);
}

TEST(ConvertFormats, OneRunWritesEveryFormatAndEachReadsBackAsTheOthers) {
  if (!gdalBindingsPresent()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("site.dxf"), site()));
  const ProgramRun run = runIn(dir, allFormats("2"));
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  const nlohmann::json j = nlohmann::json::parse(run.out, nullptr, false);
  ASSERT_TRUE(j.is_object()) << run.out;
  EXPECT_EQ(
      nlohmann::json({"site.bmp", "site.ter", "site.bpw", "site.png", "site.r16", "site.tif"}),
      j["written"]);
  const double min = j["height_min"].get<double>(), max = j["height_max"].get<double>();
  EXPECT_LT(min, max);

  // GDAL: float32 with no-data, in EPSG:32633, where the bitmap lies.
  const nlohmann::json bitmap = gdalReads(dir.file("site.bmp"));
  const std::string pixels = dir.file("pixels");
  const nlohmann::json tif = gdalReads(dir.file("site.tif"), pixels);
  ASSERT_TRUE(bitmap.is_object());
  ASSERT_TRUE(tif.is_object());
  EXPECT_EQ(kSide, tif["width"]);
  EXPECT_EQ("Float32", tif["type"]);
  const float noData = std::numeric_limits<float>::lowest();
  EXPECT_EQ(static_cast<double>(noData), tif["nodata"]);
  EXPECT_EQ("32633", tif["epsg"]);
  EXPECT_EQ(bitmap["geotransform"].get<std::vector<double>>(),
            tif["geotransform"].get<std::vector<double>>());
  EXPECT_EQ(kEast, tif["geotransform"][0].get<double>());

  // The terrain file: each covered height within one of its steps.
  const std::string ter = readFileBytes(dir.file("site.ter"));
  ASSERT_EQ(2u * kSide * kSide + 54, ter.size());
  const int heightScale = static_cast<unsigned char>(ter[44]) | ter[45] << 8;
  const double step = heightScale / 65536.0 * j["cell_size"].get<double>();
  PngImage png;
  ASSERT_TRUE(readPng(readFileBytes(dir.file("site.png")), &png));
  ASSERT_EQ(16, png.bitDepth);
  ASSERT_EQ(PNG_COLOR_TYPE_GRAY, png.colourType);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide, png.levels.size());
  const std::string heights = readFileBytes(pixels);
  ASSERT_EQ(4u * kSide * kSide, heights.size());
  int64_t uncovered = 0, far = 0;
  float highest = noData, lowest = std::numeric_limits<float>::max();
  size_t peak = 0;
  for (int r = 0; r < kSide; ++r) {
    for (int col = 0; col < kSide; ++col) {
      const size_t i = static_cast<size_t>(r) * kSide + col;
      float h;
      std::memcpy(&h, heights.data() + 4 * i, 4);
      if (h == noData) {
        ++uncovered;
        far += png.levels[i] != 0;  // no face: level 0
        continue;
      }
      // Image row r is grid row side - 1 - r; the terrain file runs south
      // to north.
      far += std::fabs(h - terrainPoint(ter, kSide - 1 - r, col) * step) > step;
      if (h > highest) peak = i;
      highest = std::max(highest, h);
      lowest = std::min(lowest, h);
    }
  }
  EXPECT_EQ(0, far);
  EXPECT_GT(uncovered, 80 * kSide);  // the gap between the slopes, and the last row and column
  EXPECT_EQ(static_cast<float>(max), highest);
  EXPECT_EQ(static_cast<float>(min), lowest);
  EXPECT_EQ(65535, png.levels[peak]);

  // The RAW image: the PNG's levels, little-endian.
  const std::string raw = readFileBytes(dir.file("site.r16"));
  ASSERT_EQ(2 * png.levels.size(), raw.size());
  size_t differing = 0;
  for (size_t i = 0; i < png.levels.size(); ++i)
    differing += (static_cast<unsigned char>(raw[2 * i]) |
                  static_cast<unsigned char>(raw[2 * i + 1]) << 8) != png.levels[i];
  EXPECT_EQ(0u, differing);
}

// A folder named site.png in the way: the Save fails as a whole, and every
// file of the earlier Save stays byte for byte.
TEST(ConvertFormats, AFolderInTheWayFailsTheSaveAndKeepsEveryEarlierFile) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("site.dxf"), site()));
  ASSERT_EQ(0, runIn(dir, allFormats("2")).status);
  ASSERT_EQ(0, std::remove(dir.file("site.png").c_str()));
  ASSERT_EQ(0, mkdir(dir.file("site.png").c_str(), 0755));
  const auto before = folderSnapshot(dir.path());
  const ProgramRun run = runIn(dir, allFormats("1"));
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("orvalis-convert: site.png: Is a directory (earlier files kept)\n", run.err);
  const nlohmann::json j = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_EQ("write-failed", j["reason"]);
  EXPECT_EQ(nlohmann::json::array(), j["written"]);
  EXPECT_EQ(before, folderSnapshot(dir.path()));
}

}  // namespace
#endif
