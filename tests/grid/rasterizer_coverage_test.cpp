// Which cells the conversion marks as covered by a face: every cell whose
// centre lies on a face, whatever the face's height there, and no other.
#include "grid/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/app_state.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "tests/grid/grid_faces.h"

namespace {

class RasterizerCoverage : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override {
    setWorkerThreadCount(0);
    resetAppState();
  }

  void prepare(const std::vector<Tri>& faces) { putGridAndFaces(faces, 1, 0); }

  std::vector<unsigned char> mask() const {
    return {app.grid.covered, app.grid.covered + int64_t{app.grid.side} * app.grid.side};
  }
  std::vector<double> cells() const {
    return {app.grid.cells, app.grid.cells + int64_t{app.grid.side} * app.grid.side};
  }
};

// Faces over the grid at heights below, across and above 0, with gaps
// between them, corners on whole and half units (centres on edges, ties in
// X) and some reaching past the grid.
std::vector<Tri> scatteredFaces(int count) {
  std::mt19937 random(23);
  auto uniform = [&random](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(random()) / 4294967296.0);
  };
  std::vector<Tri> faces;
  for (int i = 0; i < count; ++i) {
    const double cx = uniform(-10, 267), cy = uniform(-10, 267), size = uniform(0.3, 9);
    const double base = i % 3 == 0 ? -30.0 : (i % 3 == 1 ? -5.0 : 10.0);
    Point p[3];
    for (Point& q : p)
      q = {std::floor(2 * (cx + uniform(-size, size))) / 2,
           std::floor(2 * (cy + uniform(-size, size))) / 2, base + uniform(0, 20)};
    faces.push_back({p[0], p[1], p[2]});
  }
  return faces;
}

TEST_F(RasterizerCoverage, MarksCellsUnderFacesOfAnyHeightAndNotTheHoleBetweenThem) {
  // Two triangles with a hole of two columns between them: the left one
  // below 0 (covered, heights 0.0), the right one above. Centres on the
  // slanted edges (row + col' = 3) lie on the faces.
  prepare({{{0, 0, -3}, {4, 0, -3}, {0, 4, -3}}, {{6, 0, 2}, {10, 0, 2}, {6, 4, 2}}});
  ASSERT_EQ(2, rasterizeFaces(2));
  for (int row = 0; row < 6; ++row) {
    for (int col = 0; col < 12; ++col) {
      SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
      const bool left = row + col <= 3;
      const bool right = col >= 6 && row + col - 6 <= 3;
      EXPECT_EQ(left || right ? 1 : 0, app.grid.covered[row * 257 + col]);
      EXPECT_EQ(right ? 2.0 : 0.0, app.grid.cells[row * 257 + col]);
    }
  }
}

TEST_F(RasterizerCoverage, CoverageIsWhatTheSameFacesLiftedAbove0WouldFill) {
  // Where a face lies does not depend on its heights: lifted to a flat 1,
  // the same faces fill exactly the cells they covered. The first
  // conversion also keeps its heights only in covered cells.
  const std::vector<Tri> faces = scatteredFaces(600);
  prepare(faces);
  ASSERT_EQ(600, rasterizeFaces(600));
  const std::vector<unsigned char> covered = mask();
  const std::vector<double> heights = cells();
  int64_t coveredCount = 0, coveredAtZero = 0;
  for (size_t i = 0; i < covered.size(); ++i) {
    ASSERT_LE(covered[i], 1) << i;
    if (heights[i] > 0.0) {
      ASSERT_EQ(1, covered[i]) << i;
    }
    coveredCount += covered[i];
    if (covered[i] == 1 && heights[i] == 0.0) ++coveredAtZero;
  }
  // The faces below 0 and the gaps between faces are both there to see.
  EXPECT_GT(coveredAtZero, 1000);
  EXPECT_GT(static_cast<int64_t>(covered.size()) - coveredCount, 1000);

  for (int64_t slot = 0; slot < 4 * app.faces.capacity; ++slot) app.faces.z[slot] = 1.0;
  ASSERT_EQ(600, rasterizeFaces(600));
  const std::vector<double> lifted = cells();
  for (size_t i = 0; i < covered.size(); ++i)
    ASSERT_EQ(covered[i] == 1 ? 1.0 : 0.0, lifted[i]) << "cell " << i;
  EXPECT_EQ(covered, mask());
}

TEST_F(RasterizerCoverage, EveryThreadCountGivesTheSameCoverageAndClearsTheOld) {
  // Enough faces for the conversion to share them out among threads.
  const std::vector<Tri> faces = scatteredFaces(40000);
  prepare(faces);
  setWorkerThreadCount(1);
  ASSERT_EQ(40000, rasterizeFaces(40000));
  const std::vector<unsigned char> one = mask();
  ASSERT_EQ(20000, rasterizeFaces(20000));
  const std::vector<unsigned char> fewerOnOne = mask();
  ASSERT_NE(one, fewerOnOne);
  for (int threads : {2, 3}) {
    SCOPED_TRACE(threads);
    setWorkerThreadCount(threads);
    ASSERT_EQ(40000, rasterizeFaces(40000));
    EXPECT_EQ(one, mask());
    // A conversion of fewer faces leaves none of the earlier coverage.
    ASSERT_EQ(20000, rasterizeFaces(20000));
    EXPECT_EQ(fewerOnOne, mask());
  }
}

TEST_F(RasterizerCoverage, ANewGridStartsWithNothingCovered) {
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 257));
  app.grid.covered[5] = 1;
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 513));
  ASSERT_NE(nullptr, app.grid.covered);
  for (int i = 0; i < 513 * 513; ++i) ASSERT_EQ(0, app.grid.covered[i]) << i;
}

}  // namespace
