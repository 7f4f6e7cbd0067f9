/*
 * Tests allocateHeightGrid and heightGridMultiplier on the global app state, which is reset before
 * and after each test. A new grid replaces the old one and starts at zeros, while a refused size
 * leaves the old cells and side as they were.
 */
#include "grid/height_grid.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/app_state.h"

namespace {

class HeightGridTest : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override { resetAppState(); }
};

TEST_F(HeightGridTest, AllocatesZeroFilledAndReplacesTheOldGrid) {
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 257));
  // 256 * 257 + 256 = 66048 is the last cell of a 257-wide grid, and the 513 grid must not show
  // its value.
  app.grid.cells[256 * 257 + 256] = 5.0;
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 513));
  EXPECT_EQ(513, app.grid.side);
  for (int i = 0; i < 513 * 513; ++i) ASSERT_EQ(0.0, app.grid.cells[i]) << i;
}

TEST_F(HeightGridTest, KeepsTheOldGridWhenTheNewOneCannotBeHad) {
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 257));
  double* before = app.grid.cells;
  // A zero or negative side is refused as kUnprocessable; a side whose byte count cannot be had is
  // refused as kNoMemory.
  EXPECT_EQ(Status::kUnprocessable, allocateHeightGrid(&app.grid, 0));
  EXPECT_EQ(Status::kUnprocessable, allocateHeightGrid(&app.grid, -513));
  // INT_MAX squared times 8 bytes passes the range of 64 bits.
  EXPECT_EQ(Status::kNoMemory, allocateHeightGrid(&app.grid, INT_MAX));
  EXPECT_EQ(before, app.grid.cells);
  EXPECT_EQ(257, app.grid.side);
}

TEST_F(HeightGridTest, MultiplierComesFromTheGridNotFromTheGridBox) {
  EXPECT_EQ(0, heightGridMultiplier());  // no grid yet
  struct Case {
    int side;
    int multiplier;
  };
  // The cases fit (side - 1) / 256 rounded down, so 300 gives 299 / 256 = 1 and 100 gives 0.
  const Case cases[] = {{257, 1}, {513, 2}, {2049, 8}, {300, 1}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, c.side));
    // Set after each allocation to show that the grid box's multiplier is not what gets read.
    app.gridMultiplier = 5;
    EXPECT_EQ(c.multiplier, heightGridMultiplier());
  }
}

}  // namespace
