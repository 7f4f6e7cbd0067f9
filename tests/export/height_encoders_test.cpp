// The PNG and GeoTIFF heights of a drawing loaded and converted through the
// handlers, read back the way other programs read them: the PNG with
// libpng, the GeoTIFF with GDAL (through its Python bindings, which the
// test set-up installs; the tests that need them skip themselves without).
#include "export/geotiff_heights.h"
#include "export/png_heights.h"

#include <geotiff/geotiffio.h>
#include <geotiff/xtiffio.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/commands.h"
#include "core/app_state.h"
#include "output/byte_sink.h"
#include "output/height_levels.h"
#include "tests/export/raster_readers.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"
#include "tests/support/test_files.h"

namespace {

// A site of 40 x 40: a slope above 0 in the west (X 0 to 16), no face from
// 16 to 24, and faces below 0 in the east (X 24 to 40). With N = 1 the
// automatic scale puts the origin at (0, 0) and makes cells 40 / 256 wide,
// so the cells of row 256 and column 256 lie past the faces too.
const std::vector<FaceCorners> kSite = {
    quad({0, 0, 10}, {16, 0, 20}, {16, 40, 30}, {0, 40, 15}),
    quad({24, 0, -5}, {40, 0, -2}, {40, 40, -3}, {24, 40, -4}),
};
constexpr int kSide = 257;
constexpr double kCell = 40.0 / 256;

// The GeoTIFF keys of a file as libgeotiff reads them: -1 for a key it
// lacks; all -1 when the file has no key directory.
struct GeoKeys {
  int model = -1, raster = -1, projected = -1, geographic = -1;
};

GeoKeys geoKeysOf(const std::string& path) {
  GeoKeys keys;
  TIFF* tif = XTIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return keys;
  GTIF* gtif = GTIFNew(tif);
  const struct {
    geokey_t key;
    int* value;
  } wanted[] = {{GTModelTypeGeoKey, &keys.model},
                {GTRasterTypeGeoKey, &keys.raster},
                {ProjectedCSTypeGeoKey, &keys.projected},
                {GeographicTypeGeoKey, &keys.geographic}};
  for (const auto& w : wanted) {
    unsigned short value = 0;
    if (gtif != nullptr && GTIFKeyGetSHORT(gtif, w.key, &value, 0, 1) == 1) *w.value = value;
  }
  if (gtif != nullptr) GTIFFree(gtif);
  XTIFFClose(tif);
  return keys;
}

class HeightEncoders : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    port.gridText = "1";
    drawing = dir.file("site.dxf");
    ASSERT_TRUE(writeFileBytes(drawing, dxfWithFaces(kSite)));
    ASSERT_EQ(Status::kOk, onFileDropped(drawing.c_str()).status);
    ASSERT_EQ(Status::kOk, onConvert().status);
    ASSERT_EQ(kCell, app.cellSize);
    ASSERT_EQ(Status::kOk, currentHeightField(&field));
    ASSERT_EQ(kSide, field.side);
    scale = levelScaleOf(coveredHeights(field));
  }
  void TearDown() override { resetAppState(); }

  bool covered(int row, int col) const { return app.grid.covered[row * app.grid.side + col] != 0; }
  double height(int row, int col) const { return app.grid.cells[row * app.grid.side + col]; }
  // Grid row of image row r: the image runs north to south.
  static int gridRow(int r) { return kSide - 1 - r; }
  static int columnAt(double x) { return static_cast<int>(x / kCell); }

  // What an encoder puts into a sink, once it has returned kOk.
  static std::string encoded(const std::function<Status(const ByteSink&)>& encode) {
    ByteBlock block;
    EXPECT_EQ(Status::kOk, encode(blockSink(&block)));
    std::string bytes(reinterpret_cast<const char*>(block.bytes), static_cast<size_t>(block.size));
    releaseByteBlock(&block);
    return bytes;
  }

  TempDir dir;
  RecordingPort port;
  std::string drawing;
  HeightField field;
  LevelScale scale;
};

TEST_F(HeightEncoders, FacesCoverTheirCellsWhateverTheirHeightAndTheHoleStaysUncovered) {
  const CoveredHeights heights = coveredHeights(field);
  EXPECT_EQ(0.0, heights.min);  // the east lies below 0
  EXPECT_GT(heights.max, 20.0);
  for (int row = 0; row < kSide; ++row) {
    SCOPED_TRACE(row);
    const bool inside = row < kSide - 1;  // the last row's centres lie north of the faces
    EXPECT_EQ(inside, covered(row, columnAt(8)));
    if (inside) {
      EXPECT_GT(height(row, columnAt(8)), 10.0);
    }
    EXPECT_FALSE(covered(row, columnAt(17)));
    EXPECT_FALSE(covered(row, columnAt(23)));
    EXPECT_EQ(inside, covered(row, columnAt(32)));
    EXPECT_EQ(0.0, height(row, columnAt(32)));
    EXPECT_FALSE(covered(row, kSide - 1));
  }
}

TEST_F(HeightEncoders, PngHolds16BitGreyFromTheHighestCellDownAndTheRawImageTheSame) {
  const std::string png =
      encoded([this](const ByteSink& sink) { return writeHeightPng(field, scale, sink); });
  PngImage image;
  ASSERT_TRUE(readPng(png, &image));
  ASSERT_EQ(16, image.bitDepth);
  ASSERT_EQ(PNG_COLOR_TYPE_GRAY, image.colourType);
  ASSERT_EQ(static_cast<png_uint_32>(kSide), image.width);
  ASSERT_EQ(static_cast<png_uint_32>(kSide), image.height);
  ASSERT_EQ(static_cast<size_t>(kSide) * kSide, image.levels.size());

  // 65535 at the highest covered cell only, 0 wherever no face lies, and
  // the covered cells in the order of their heights.
  struct Point {
    double height;
    uint16_t level;
  };
  std::vector<Point> points;
  int top = 0;
  for (int r = 0; r < kSide; ++r) {
    for (int col = 0; col < kSide; ++col) {
      const uint16_t level = image.levels[static_cast<size_t>(r) * kSide + col];
      if (!covered(gridRow(r), col)) {
        ASSERT_EQ(0, level) << r << " " << col;
        continue;
      }
      points.push_back({height(gridRow(r), col), level});
      top += level == 65535;
    }
  }
  EXPECT_EQ(1, top);
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.height < b.height; });
  EXPECT_EQ(0, points.front().level);
  EXPECT_EQ(65535, points.back().level);
  for (size_t i = 1; i < points.size(); ++i) ASSERT_LE(points[i - 1].level, points[i].level) << i;

  // The RAW image: the same levels, little-endian, in the same order.
  const std::string raw =
      encoded([this](const ByteSink& sink) { return writeRawLevels(field, scale, sink); });
  ASSERT_EQ(2 * image.levels.size(), raw.size());
  for (size_t i = 0; i < image.levels.size(); ++i) {
    ASSERT_EQ(image.levels[i] & 0xFF, static_cast<uint8_t>(raw[2 * i])) << i;
    ASSERT_EQ(image.levels[i] >> 8, static_cast<uint8_t>(raw[2 * i + 1])) << i;
  }
}

TEST_F(HeightEncoders, GdalReadsTheGeoTiffAsFloatHeightsWithNoDataWhereTheWorldFilePlacesIt) {
  if (!gdalBindingsPresent()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  const double noData = std::numeric_limits<float>::lowest();
  // The corner of the north-west cell: the grid's cells are centred on
  // (col + 0.5, row + 0.5) cells from the origin, row 0 in the south.
  const std::vector<double> placement = {0.0, kCell, 0.0, kSide * kCell, 0.0, -kCell};
  const struct {
    int epsg;
    nlohmann::json authority;
  } cases[] = {{0, nullptr}, {32633, "32633"}, {4326, "4326"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epsg);
    const std::string tif = dir.file("site" + std::to_string(c.epsg) + ".tif");
    ASSERT_TRUE(writeFileBytes(tif, encoded([this, &c](const ByteSink& sink) {
                                 return writeHeightGeoTiff(field, GeoTiffOptions{c.epsg}, sink);
                               })));
    const std::string pixels = dir.file("pixels");
    const nlohmann::json read = gdalReads(tif, pixels);
    ASSERT_TRUE(read.is_object()) << "GDAL could not read " << tif;
    EXPECT_EQ(kSide, read["width"]);
    EXPECT_EQ(kSide, read["height"]);
    EXPECT_EQ("Float32", read["type"]);
    EXPECT_EQ(noData, read["nodata"]);
    EXPECT_EQ(placement, read["geotransform"].get<std::vector<double>>());
    EXPECT_EQ(c.authority, read["epsg"]);

    const std::string values = readFileBytes(pixels);
    ASSERT_EQ(4u * kSide * kSide, values.size());
    int mismatches = 0;
    for (int r = 0; r < kSide && mismatches < 5; ++r) {
      for (int col = 0; col < kSide && mismatches < 5; ++col) {
        float value;
        std::memcpy(&value, values.data() + 4 * (static_cast<size_t>(r) * kSide + col), 4);
        const float expected = covered(gridRow(r), col)
                                   ? static_cast<float>(height(gridRow(r), col))
                                   : static_cast<float>(noData);
        if (value != expected) {
          ++mismatches;
          ADD_FAILURE() << "pixel (" << r << ", " << col << ") is " << value << ", expected "
                        << expected;
        }
      }
    }
  }
}

TEST_F(HeightEncoders, GeoTiffNamesACodeByItsKindAndClaimsNoneWithout) {
  const struct {
    int epsg;
    GeoKeys keys;
  } cases[] = {
      {0, {}},  // no key directory at all: nothing claimed
      {32633, {ModelTypeProjected, RasterPixelIsArea, 32633, -1}},
      {4326, {ModelTypeGeographic, RasterPixelIsArea, -1, 4326}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epsg);
    const std::string tif = dir.file("keys.tif");
    ASSERT_TRUE(writeFileBytes(tif, encoded([this, &c](const ByteSink& sink) {
                                 return writeHeightGeoTiff(field, GeoTiffOptions{c.epsg}, sink);
                               })));
    const GeoKeys keys = geoKeysOf(tif);
    EXPECT_EQ(c.keys.model, keys.model);
    EXPECT_EQ(c.keys.raster, keys.raster);
    EXPECT_EQ(c.keys.projected, keys.projected);
    EXPECT_EQ(c.keys.geographic, keys.geographic);
  }
}

#ifdef ORVALIS_CONVERT_PATH
TEST_F(HeightEncoders, GeoTiffLiesExactlyWhereTheBitmapsWorldFilePlacesIt) {
  if (!gdalBindingsPresent()) GTEST_SKIP() << "GDAL's Python bindings are not installed";
  // The bitmap and world file of the same drawing, as the batch front end
  // writes them, read back by GDAL.
  const std::string command =
      std::string(ORVALIS_CONVERT_PATH) + " -q -n 1 --world-file '" + drawing + "' >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const nlohmann::json bitmap = gdalReads(dir.file("site.bmp"));
  ASSERT_TRUE(bitmap.is_object());
  const std::string tif = dir.file("site.tif");
  ASSERT_TRUE(writeFileBytes(tif, encoded([this](const ByteSink& sink) {
                               return writeHeightGeoTiff(field, GeoTiffOptions{}, sink);
                             })));
  const nlohmann::json heights = gdalReads(tif);
  ASSERT_TRUE(heights.is_object());
  EXPECT_EQ(bitmap["width"], heights["width"]);
  EXPECT_EQ(bitmap["geotransform"].get<std::vector<double>>(),
            heights["geotransform"].get<std::vector<double>>());
}
#endif

TEST_F(HeightEncoders, AnUnknownCodeOrARefusingSinkIsReportedAndNothingIsWhole) {
  ByteBlock block;
  EXPECT_EQ(Status::kUnprocessable,
            writeHeightGeoTiff(field, GeoTiffOptions{5703}, blockSink(&block)));
  EXPECT_EQ(Status::kUnprocessable,
            writeHeightGeoTiff(field, GeoTiffOptions{-1}, blockSink(&block)));
  EXPECT_EQ(0, block.size);
  EXPECT_EQ(EpsgKind::kProjected, epsgKindOf(32633));
  EXPECT_EQ(EpsgKind::kGeographic, epsgKindOf(4326));
  EXPECT_EQ(EpsgKind::kUnknown, epsgKindOf(32767));

  // A sink that takes the first `allowed` pieces, then refuses.
  struct Limited {
    int allowed;
  };
  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE(allowed);
    Limited limit = {allowed};
    ByteSink refusing;
    refusing.context = &limit;
    refusing.put = [](void* context, const unsigned char*, int64_t) {
      return static_cast<Limited*>(context)->allowed-- > 0;
    };
    EXPECT_EQ(Status::kWriteFailed, writeHeightPng(field, scale, refusing));
    limit.allowed = allowed;
    const Status tif = writeHeightGeoTiff(field, GeoTiffOptions{}, refusing);
    // The GeoTIFF goes in one piece.
    EXPECT_EQ(allowed == 0 ? Status::kWriteFailed : Status::kOk, tif);
  }
  HeightField none;
  EXPECT_EQ(Status::kRejected, writeHeightPng(none, scale, blockSink(&block)));
  EXPECT_EQ(Status::kRejected, writeHeightGeoTiff(none, GeoTiffOptions{}, blockSink(&block)));
  EXPECT_EQ(0, block.size);
}

}  // namespace
