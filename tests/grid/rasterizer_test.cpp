#include "grid/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "grid/height_grid.h"
#include "tests/grid/grid_faces.h"
#include "tests/support/recording_port.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Rasterizer : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override { resetAppState(); }

  // Grid of multiplier n with cellSize 1 and origin (0, 0), and a table
  // holding `faces` (slot 3 repeating slot 2).
  void prepare(const std::vector<Tri>& faces, int n = 1) {
    // One spare face, as in a table sized for more faces than it holds.
    putGridAndFaces(faces, n, 1);
  }

  double cell(int row, int col) const { return app.grid.cells[row * app.grid.side + col]; }

  // Every cell of the grid against `expected(row, col)`; stops at the first
  // few mismatches so that a wrong face does not flood the log.
  void expectGrid(const std::function<double(int, int)>& expected) {
    int failures = 0;
    for (int row = 0; row < app.grid.side && failures < 5; ++row)
      for (int col = 0; col < app.grid.side && failures < 5; ++col)
        if (cell(row, col) != expected(row, col)) {
          ++failures;
          ADD_FAILURE() << "cell (" << row << ", " << col << ") is " << cell(row, col)
                        << ", expected " << expected(row, col);
        }
  }
};

TEST_F(Rasterizer, WorkedExamplesFillExactlyTheirCells) {
  struct Case {
    const char* name;
    Tri face;
    std::function<double(int, int)> expected;
  };
  const double diagonal[10] = {1.2, 1.6, 2.0, 2.4, 2.8, 2.9, 2.7, 2.5, 2.3, 2.1};
  const Case cases[] = {
      // Centres on the slanted edge (row + col = 9) belong to the face.
      {"flat triangle",
       {{0, 0, 10}, {10, 0, 10}, {0, 10, 10}},
       [](int row, int col) { return row + col <= 9 ? 10.0 : 0.0; }},
      // z = x: row 0 holds k + 0.5 and column 0 holds 0.5, like every
      // cell under the face.
      {"slope along X",
       {{0, 0, 0}, {10, 0, 10}, {0, 10, 0}},
       [](int row, int col) { return row + col <= 9 ? col + 0.5 : 0.0; }},
      // A face seen edge-on in plan: both edge points coincide on the line,
      // so the short edges give the heights.
      {"slanted line in plan",
       {{0, 0, 1}, {5, 5, 3}, {10, 10, 2}},
       [&diagonal](int row, int col) { return row == col && row <= 9 ? diagonal[row] : 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    prepare({c.face});
    EXPECT_EQ(1, rasterizeFaces(1));
    expectGrid(c.expected);
  }
}

TEST_F(Rasterizer, CentresOnTheFaceBoundsTakeNothingButSlantedEdgesDo) {
  // Corners on cell centres: column 0 (x = 0.5) and row 0 (y = 0.5) lie on
  // the face's smallest X and Y, column 3 and row 3 on its largest; centres
  // (1.5, 2.5) and (2.5, 1.5) lie on the slanted edge x + y = 4.
  prepare({{{0.5, 0.5, 5}, {3.5, 0.5, 5}, {0.5, 3.5, 5}}});
  rasterizeFaces(1);
  expectGrid([](int row, int col) {
    bool inside = (row == 1 && col == 1) || (row == 1 && col == 2) || (row == 2 && col == 1);
    return inside ? 5.0 : 0.0;
  });
}

TEST_F(Rasterizer, CellKeepsTheLargestPositiveHeight) {
  const Tri low = {{0, 0, 3}, {10, 0, 3}, {0, 10, 3}};
  const Tri high = {{0, 0, 7}, {4, 0, 7}, {0, 4, 7}};
  const Tri flat = {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}};
  const Tri below = {{0, 0, -1}, {20, 0, -2}, {0, 20, -3}};
  struct Case {
    const char* name;
    std::vector<Tri> faces;
  };
  const Case cases[] = {
      {"higher face last", {low, high, flat, below}},
      {"higher face first", {below, high, flat, low}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    prepare(c.faces);
    EXPECT_EQ(4, rasterizeFaces(4));
    expectGrid([](int row, int col) {
      if (row + col <= 3) return 7.0;
      return row + col <= 9 ? 3.0 : 0.0;
    });
  }
}

TEST_F(Rasterizer, HeightsAtOrBelowZeroAreNeverStored) {
  // z = x - 5: negative left of x = 5, zero at 5, positive right of it.
  prepare({{{0, 0, -5}, {10, 0, 5}, {0, 10, -5}}});
  rasterizeFaces(1);
  for (int col = 0; col <= 9; ++col) {
    SCOPED_TRACE(col);
    if (col < 5)
      EXPECT_EQ(0.0, cell(0, col));
    else
      EXPECT_DOUBLE_EQ(col - 4.5, cell(0, col));
  }
}

TEST_F(Rasterizer, FacesBeyondTheGridAreClippedWithoutHarm) {
  prepare({
      {{-1e6, -1e6, 2}, {1e6, -1e6, 2}, {0, 1e6, 2}},         // covers the whole grid
      {{-1e300, -1e300, 9}, {-1e299, 1e300, 9}, {0, -1, 9}},  // quotients far beyond int
      {{1e300, 0, 9}, {2e300, 5, 9}, {3e300, 1e300, 9}},      // entirely past the far side
      {{-kInf, 0, 9}, {0, kInf, 9}, {kInf, -kInf, 9}},        // infinite corners
      {{kNaN, 0, 9}, {1, kNaN, 9}, {2, 2, kNaN}},             // NaN corners
      {{0, 0, 9}, {0, 50, 9}, {0, 100, 9}},                   // all on one X
      {{0, 3, 9}, {50, 3, 9}, {100, 3, 9}},                   // all on one Y
      {{1e-300, 0, 9}, {2e-300, 300, 9}, {3e-300, 600, 9}},   // X span far below a cell
  });
  EXPECT_EQ(8, rasterizeFaces(8));
  expectGrid([](int, int) { return 2.0; });
}

TEST_F(Rasterizer, OrderingPutsEqualXInDescendingFormerSlot) {
  struct Case {
    const char* name;
    double x[3];
    int order[3];  // former slots in their new order
  };
  const Case cases[] = {
      {"all different", {3, 1, 2}, {1, 2, 0}},
      {"all equal", {4, 4, 4}, {2, 1, 0}},
      {"slot 0 = slot 1 < slot 2", {1, 1, 2}, {1, 0, 2}},
      {"slot 0 = slot 2 < slot 1", {1, 2, 1}, {2, 0, 1}},
      {"slot 1 = slot 2 < slot 0", {2, 1, 1}, {2, 1, 0}},
      {"slot 0 < slot 1 = slot 2", {1, 2, 2}, {0, 2, 1}},
      {"slot 1 < slot 0 = slot 2", {2, 1, 2}, {1, 2, 0}},
      {"slot 2 < slot 0 = slot 1", {2, 2, 1}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    // Y and Z name the former slot, so that the whole triple can be followed.
    prepare({{{c.x[0], 10, 100}, {c.x[1], 11, 101}, {c.x[2], 12, 102}}});
    EXPECT_EQ(Status::kOk, orderFaceVertices(0));
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(c.x[c.order[k]], app.faces.x[k]);
      EXPECT_EQ(10 + c.order[k], app.faces.y[k]);
      EXPECT_EQ(100 + c.order[k], app.faces.z[k]);
    }
    EXPECT_EQ(app.faces.x[2], app.faces.x[3]);
    EXPECT_EQ(app.faces.y[2], app.faces.y[3]);
    EXPECT_EQ(app.faces.z[2], app.faces.z[3]);
  }
  EXPECT_EQ(Status::kRejected, orderFaceVertices(2));  // past the spare face
  EXPECT_EQ(Status::kRejected, orderFaceVertices(-1));
}

TEST_F(Rasterizer, TiedCornersTradePlacesAtEveryConversionButCoverTheSameCells) {
  // Slots 0 and 1 share X, below slot 2's.
  prepare({{{0, 0, 4}, {0, 10, 6}, {10, 0, 8}}});
  EXPECT_EQ(1, rasterizeFaces(1));
  EXPECT_EQ(10, app.faces.y[0]);  // former slot 1 first
  EXPECT_EQ(0, app.faces.y[1]);
  const std::vector<double> first(app.grid.cells, app.grid.cells + 257 * 257);

  EXPECT_EQ(1, rasterizeFaces(1));
  EXPECT_EQ(0, app.faces.y[0]);  // back in the original order
  EXPECT_EQ(10, app.faces.y[1]);
  int covered = 0;
  for (int i = 0; i < 257 * 257; ++i) {
    if (first[i] > 0.0) ++covered;
    EXPECT_EQ(first[i] > 0.0, app.grid.cells[i] > 0.0) << "cell " << i;
  }
  EXPECT_EQ(55, covered);
}

TEST_F(Rasterizer, SnapsEdgePointsToTheResolutionNearOne) {
  // At x = 2.5 the long edge A-C lies at y = 0 and the short edge A-B at
  // y = 0.1 (z 0 and 5). Snapped, 0.1 becomes 0.10000000000000009, so the
  // quotient at y = 0.05 is a little under 0.5.
  prepare({{{0, 0, 0}, {5, 0.2, 10}, {10, 0, 0}}});
  ASSERT_EQ(Status::kOk, orderFaceVertices(0));
  const double h = sampleFaceHeight(2.5, 0.05, 0);
  EXPECT_EQ(0, outsideFlag);
  EXPECT_EQ(0.0 + (0.05 / 0.10000000000000009) * 5.0, h);
  EXPECT_NE(2.5, h);

  // Edge points apart by less than the resolution near 1 become one point:
  // the short edge's height comes back instead of a quotient of two specks.
  resetAppState();
  prepare({{{0, 0, 1}, {5, 2e-17, 3}, {10, 0, 2}}});
  ASSERT_EQ(Status::kOk, orderFaceVertices(0));
  EXPECT_EQ(2.0, sampleFaceHeight(2.5, 0.0, 0));
  EXPECT_EQ(0, outsideFlag);

  // Off the face, or a face beyond the table: the flag says so.
  sampleFaceHeight(2.5, 1.0, 0);
  EXPECT_EQ(-1, outsideFlag);
  sampleFaceHeight(2.5, 0.0, 7);
  EXPECT_EQ(-1, outsideFlag);
}

TEST_F(Rasterizer, ShowsProgressEveryFiveAndTwoThousandFaces) {
  auto progress = [](int percent) {
    return std::string("変換中　") + std::to_string(percent) + "  　　";
  };
  struct Case {
    int count;
    std::vector<int> percents;
  };
  const Case cases[] = {
      {0, {}},
      {2000, {}},
      {2001, {99}},  // 75 x 2000 / 2001 = 74, + 25
      {20000, {6, 12, 18, 32, 40, 47, 55, 62, 70, 77, 85, 92}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    resetAppState();
    // Faces below zero: skipped when sampling, still counted for progress.
    prepare(std::vector<Tri>(c.count, Tri{{0, 0, -1}, {1, 0, -1}, {0, 1, -1}}));
    RecordingPort port;
    EXPECT_EQ(c.count, rasterizeFaces(c.count));
    std::vector<std::string> expected;
    for (int p : c.percents) expected.push_back(progress(p));
    EXPECT_EQ(expected, port.captions());
  }
}

TEST_F(Rasterizer, ClearsTheGridEvenWithoutFaces) {
  prepare({});
  for (int i = 0; i < 257 * 257; ++i) app.grid.cells[i] = 7.0;
  EXPECT_EQ(0, rasterizeFaces(0));
  EXPECT_EQ(0, rasterizeFaces(-5));
  expectGrid([](int, int) { return 0.0; });
}

TEST_F(Rasterizer, RefusesWhatItCannotMapAndTouchesNothing) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    int count;
  };
  const Case cases[] = {
      {"cellSize 0", [] { app.cellSize = 0.0; }, 1},
      {"negative cellSize", [] { app.cellSize = -1.0; }, 1},
      {"NaN cellSize", [] { app.cellSize = kNaN; }, 1},
      {"infinite cellSize", [] { app.cellSize = kInf; }, 1},
      {"multiplier changed since allocation", [] { app.gridMultiplier = 2; }, 1},
      {"multiplier 0", [] { app.gridMultiplier = 0; }, 1},
      {"gridSide not the grid's", [] { app.gridSide = 513; }, 1},
      {"count beyond the table", [] {}, 3},  // one face and one spare
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    prepare({{{0, 0, 10}, {10, 0, 10}, {0, 10, 10}}});
    for (int i = 0; i < 257 * 257; ++i) app.grid.cells[i] = 7.0;
    c.spoil();
    RecordingPort port;
    EXPECT_EQ(-1, rasterizeFaces(c.count));
    expectGrid([](int, int) { return 7.0; });
    // Ordering would have copied the corner at X = 10 into slot 3.
    EXPECT_EQ(0, app.faces.x[3]);
  }
  resetAppState();
  EXPECT_EQ(-1, rasterizeFaces(0));  // no grid at all
}

}  // namespace
