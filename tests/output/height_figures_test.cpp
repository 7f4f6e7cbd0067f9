#include "output/height_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "output/terragen_writer.h"
#include "tests/output/output_fixture.h"

namespace {

using HeightFigures = OutputTest;

// Elevations of the terrain file built from app.grid that hold 32767.
int64_t elevationsAt32767() {
  int64_t length = 0;
  EXPECT_EQ(Status::kOk, buildTerragenImage(&length));
  int64_t count = 0;
  for (int64_t at = 48; at + 6 < length; at += 2)
    count += app.work.bytes[at] == 0xFF && app.work.bytes[at + 1] == 0x7F;
  return count;
}

TEST_F(HeightFigures, ClippedPointsAreExactlyThoseTheTerrainFileClamps) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // cellSize 1: the fine scale is h x 32 x N, the coarse one h x 8 x N.
  const struct {
    const char* name;
    int n;
    std::vector<double> heights;
    int64_t clipped;
    int64_t unclippedAt32767;  // points the file holds at 32767 by their own height
  } cases[] = {
      {"fine scale holds all", 1, {1023.99, 500}, 0, 1},
      {"coarse scale holds all", 1, {1024, 4095}, 0, 0},
      {"32767.9 on the coarse scale is not clamped", 1, {4095.99, 2000}, 0, 1},
      {"32768 on the coarse scale is", 1, {4096, 4095.99, 2000}, 1, 1},
      {"far and infinite heights", 1, {5000, 1e300, kInf, 1}, 3, 0},
      {"NaN is stored as 0", 1, {std::nan(""), 4096}, 1, 0},
      // N scales the elevations: 2048 x 8 x 2 = 32768.
      {"N = 2", 2, {2048, 2047.99}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(c.n);
    for (size_t i = 0; i < c.heights.size(); ++i) cell(3 * static_cast<int>(i), 5) = c.heights[i];
    HeightField f;
    ASSERT_EQ(Status::kOk, currentHeightField(&f));
    EXPECT_EQ(c.clipped, terragenClippedPoints(f));
    EXPECT_EQ(c.clipped + c.unclippedAt32767, elevationsAt32767());
  }
}

TEST_F(HeightFigures, EnginesPutLevels0And65535AtTheLowestAndHighestHeight) {
  giveGrid(2);  // 513 points a side
  HeightField f;
  ASSERT_EQ(Status::kOk, currentHeightField(&f));
  f.cellSize = 0.25;
  const struct {
    const char* name;
    double metresPerUnit;
    LevelScale scale;
  } cases[] = {
      {"metres", 1.0, {12.5, 40.0}},
      {"millimetres", 0.001, {1500.0, 80000.0}},
      {"flat", 1.0, {7.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineFigures e = engineFigures(f, c.scale, c.metresPerUnit);
    const double low = c.scale.base * c.metresPerUnit;
    const double high = (c.scale.base + c.scale.span) * c.metresPerUnit;
    const double tolerance = 1e-12 * (std::fabs(high) + 1);
    // Unity: a terrain from the first point to the last, value v at
    // position Y + v / 65535 x height.
    EXPECT_DOUBLE_EQ(512 * 0.25 * c.metresPerUnit, e.unityWidth);
    EXPECT_EQ(e.unityWidth, e.unityLength);
    EXPECT_NEAR(low, e.unityPositionY + 0.0 / 65535 * e.unityHeight, tolerance);
    EXPECT_NEAR(high, e.unityPositionY + 65535.0 / 65535 * e.unityHeight, tolerance);
    // Unreal, in centimetres: a vertex per point, value v at
    // location Z + (v - 32768) / 128 x Z scale.
    EXPECT_DOUBLE_EQ(25 * c.metresPerUnit, e.unrealScaleX);
    EXPECT_EQ(e.unrealScaleX, e.unrealScaleY);
    EXPECT_NEAR(100 * low, e.unrealLocationZ + (0.0 - 32768) / 128 * e.unrealScaleZ,
                100 * tolerance);
    EXPECT_NEAR(100 * high, e.unrealLocationZ + (65535.0 - 32768) / 128 * e.unrealScaleZ,
                100 * tolerance);
  }
}

}  // namespace
