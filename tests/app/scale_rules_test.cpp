/*
 * Tests the scale rules, which read and write the global app state: the multiplier N, the extents,
 * the origin, the ranges, the cell size, the display factor and the scale mode. The fixture resets
 * that state around each test. Rows of one table share it, so rows that rely on the defaults call
 * resetScale first. By the expected values, every scale choice multiplies the display factor by 4
 * / N and sets the cell size to the range over N x 256. The FIX toggle alternates between the
 * automatic and fixed choices, so the factor compounds with each press.
 */
#include "app/scale_rules.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/texts.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class ScaleRules : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override { resetAppState(); }

  // maxZ defaults to 1 so that tests which ignore heights need not give it.
  static void setExtents(double minX, double maxX, double minY, double maxY, double maxZ = 1.0) {
    app.extents.minX = minX;
    app.extents.maxX = maxX;
    app.extents.minY = minY;
    app.extents.maxY = maxY;
    app.extents.maxZ = maxZ;
  }
};

// Every field the scale rules may write, for "nothing changed" checks.
void expectSameScale(const AppState& before) {
  EXPECT_EQ(before.gridMultiplier, app.gridMultiplier);
  EXPECT_EQ(before.cellSize, app.cellSize);
  EXPECT_EQ(before.displayFactor, app.displayFactor);
  EXPECT_EQ(before.scaleMode, app.scaleMode);
  EXPECT_EQ(before.originX, app.originX);
  EXPECT_EQ(before.originY, app.originY);
  EXPECT_EQ(before.rangeX, app.rangeX);
  EXPECT_EQ(before.rangeY, app.rangeY);
  EXPECT_EQ(before.extents.minX, app.extents.minX);
  EXPECT_EQ(before.extents.minY, app.extents.minY);
}

// resetScale restores the fixed-metres defaults and clears converted, where 25.6 is 256 cells of
// 0.1. It leaves the loaded drawing, N, the grid side and the extents as they were.
TEST_F(ScaleRules, ResetPutsBackTheFixedMetresDefaultsOnly) {
  app.loaded = 1;
  app.converted = 1;
  app.gridMultiplier = 5;
  app.gridSide = 1281;
  app.cellSize = 3;
  app.displayFactor = 9;
  app.scaleMode = Automatic;
  app.originX = app.originY = -4;
  app.rangeX = app.rangeY = 7;
  setExtents(-1, 2, -3, 4);
  resetScale();
  EXPECT_EQ(0, app.converted);
  EXPECT_EQ(25.6, app.rangeX);
  EXPECT_EQ(25.6, app.rangeY);
  EXPECT_EQ(0.0, app.originX);
  EXPECT_EQ(0.0, app.originY);
  EXPECT_EQ(0.1, app.cellSize);
  EXPECT_EQ(4.0, app.displayFactor);
  EXPECT_EQ(FixedMetres, app.scaleMode);
  // Left alone.
  EXPECT_EQ(1, app.loaded);
  EXPECT_EQ(5, app.gridMultiplier);
  EXPECT_EQ(1281, app.gridSide);
  EXPECT_EQ(-1.0, app.extents.minX);
}

// A value outside 1..8 is stored as the nearer bound and returns that bound's text; a value in
// range returns null.
TEST_F(ScaleRules, ClampGridMultiplier) {
  const struct {
    int value;
    int stored;
    const char* correction;
  } cases[] = {
      {12, 8, "8"},      {9, 8, "8"},     {INT_MAX, 8, "8"}, {0, 1, "1"},     {-3, 1, "1"},
      {INT_MIN, 1, "1"}, {5, 5, nullptr}, {1, 1, nullptr},   {8, 8, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const char* correction = clampGridMultiplier(c.value);
    EXPECT_EQ(c.stored, app.gridMultiplier);
    if (c.correction == nullptr) {
      EXPECT_EQ(nullptr, correction);
    } else {
      ASSERT_NE(nullptr, correction);
      EXPECT_STREQ(c.correction, correction);
    }
  }
}

// The larger extent becomes the range on both axes, measured from the minimums. In the first row
// the cell is 100 / (2 x 256) = 0.1953125 and the factor is 4 x 4 / 2 = 8.
TEST_F(ScaleRules, AutomaticScaleCoversTheLargerExtent) {
  const struct {
    const char* name;
    double minX, maxX, minY, maxY;
    int n;
    double originX, originY, range, cellSize, displayFactor;
  } cases[] = {
      {"X wider", 0, 100, 0, 50, 2, 0, 0, 100, 0.1953125, 8},
      {"equal extents take the second branch", 3, 13, -2, 8, 1, 3, -2, 10, 10.0 / 256, 16},
      {"Y wider", -8, 2, 5, 45, 4, -8, 5, 40, 40.0 / 1024, 4},
      // N x 256 formed in 64 bits: 549755813632, exactly representable.
      {"N far above 8", 0, 1, 0, 1, INT_MAX, 0, 0, 1, 1.0 / 549755813632.0, 4.0 / INT_MAX * 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetScale();
    setExtents(c.minX, c.maxX, c.minY, c.maxY);
    app.gridMultiplier = c.n;
    EXPECT_EQ(Status::kOk, applyAutomaticScale());
    EXPECT_EQ(c.originX, app.originX);
    EXPECT_EQ(c.originY, app.originY);
    EXPECT_EQ(c.range, app.rangeX);
    EXPECT_EQ(c.range, app.rangeY);
    EXPECT_DOUBLE_EQ(c.cellSize, app.cellSize);
    EXPECT_DOUBLE_EQ(c.displayFactor, app.displayFactor);
    EXPECT_EQ(Automatic, app.scaleMode);
  }
}

// Metres when the X extent is at most N x 25.6, giving a range of N x 25.6 and a cell of 0.1;
// otherwise millimetres, with a range of N x 25600 and a cell of 100. A NaN extent fails the
// metres test.
TEST_F(ScaleRules, FixedScaleIsChosenByTheXExtentOnly) {
  const struct {
    const char* name;
    double maxX, maxY;
    int n;
    ScaleMode mode;
    double range, cellSize;
  } cases[] = {
      {"X extent exactly N x 25.6", 51.2, 1, 2, FixedMetres, 51.2, 0.1},
      {"X extent just above", 51.3, 1, 2, FixedMillimetres, 51200, 100},
      {"tall Y extent stays in metres", 10, 10000, 2, FixedMetres, 51.2, 0.1},
      {"NaN extent counts as too wide", kNaN, 1, 2, FixedMillimetres, 51200, 100},
      // N x 25600 = 25,600,000,000 does not fit 32 bits.
      {"N far above 8", 3e7, 1, 1000000, FixedMillimetres, 25600000000.0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetScale();
    setExtents(0, c.maxX, 0, c.maxY);
    app.gridMultiplier = c.n;
    // resetScale already zeroed the origin, so a non-zero one is set here to show the fixed scale
    // clearing it.
    app.originX = app.originY = 7;
    std::string caption = applyFixedScale();
    EXPECT_EQ(c.mode, app.scaleMode);
    EXPECT_EQ(c.mode == FixedMetres ? kTextFixedMetres : kTextFixedMillimetres, caption);
    EXPECT_EQ(c.range, app.rangeX);
    EXPECT_EQ(c.range, app.rangeY);
    EXPECT_EQ(c.cellSize, app.cellSize);
    EXPECT_EQ(0.0, app.originX);
    EXPECT_EQ(0.0, app.originY);
    EXPECT_DOUBLE_EQ(4.0 / c.n * 4.0, app.displayFactor);
  }
}

// FIX pressed four times after a drop of a drawing whose minX is -20: the
// caption of the second press sets the minimums in the Extents to 0, which
// the later presses then work from.
TEST_F(ScaleRules, RepeatedFixWorksFromTheMinimumsTheCaptionChanged) {
  setExtents(-20, 40, 0, 10);
  app.gridMultiplier = 2;
  // The range is 60 from X, the origin is -20, and the factor is 4 x 4 / 2 = 8.
  ASSERT_EQ(Status::kOk, applyAutomaticScale());
  EXPECT_EQ(8.0, app.displayFactor);

  EXPECT_EQ(kTextFixedMillimetres, toggleScaleMode());  // X extent 60 > 51.2
  EXPECT_EQ(16.0, app.displayFactor);

  // This press returns the automatic caption, whose minimums are clamped to 0 and written back
  // into the extents; the factor doubles again, to 32.
  EXPECT_EQ(std::string(kTextAutoScalePrefix) + "0 , 0 )-( 40 , 10 )", toggleScaleMode());
  EXPECT_EQ(Automatic, app.scaleMode);
  EXPECT_EQ(-20.0, app.originX);  // taken before the caption changed minX
  EXPECT_EQ(60.0, app.rangeX);
  EXPECT_EQ(0.0, app.extents.minX);
  EXPECT_EQ(32.0, app.displayFactor);

  EXPECT_EQ(kTextFixedMetres, toggleScaleMode());  // X extent now 40
  EXPECT_EQ(FixedMetres, app.scaleMode);

  // Automatic again, now from minX 0: the range is 40, the cell is 40 / (2 x 256), and the factor
  // has doubled twice since 32.
  toggleScaleMode();
  EXPECT_EQ(0.0, app.originX);
  EXPECT_EQ(40.0, app.rangeX);
  EXPECT_EQ(40.0 / 512, app.cellSize);
  EXPECT_EQ(128.0, app.displayFactor);
}

// With N = 4 the step 4 / N is 1, so the factor stays at 4 however often FIX is pressed.
TEST_F(ScaleRules, RepeatedFixWithNFourKeepsTheDisplayFactor) {
  setExtents(0, 10, 0, 10);
  app.gridMultiplier = 4;
  for (int press = 0; press < 4; ++press) {
    SCOPED_TRACE(press);
    toggleScaleMode();
    EXPECT_EQ(4.0, app.displayFactor);
  }
}

TEST_F(ScaleRules, AutomaticScaleCaptionWritesSixteenDigits) {
  const struct {
    const char* name;
    double minX, minY, maxX, maxY;
    const char* numbers;  // after the prefix
  } cases[] = {
      {"negative minimums become 0", -5, -0.5, 3, 2, "0 , 0 )-( 3 , 2 )"},
      {"0.0001 stays", 0.0001, 0.00009, 1, 1, "0.0001 , 0 )-( 1 , 1 )"},
      {"NaN minimum becomes 0", kNaN, 1.5, 2, 2, "0 , 1.5 )-( 2 , 2 )"},
      // %.16g drops trailing zeros: 0.1 + 0.2 (0.30000000000000004) is "0.3".
      {"16 digits and exponents", 1, 2, 0.1 + 0.2, 12345678901234567.0,
       "1 , 2 )-( 0.3 , 1.234567890123457e+16 )"},
      {"small values", 0.5, 2, 1e-5, -1e-7, "0.5 , 2 )-( 1e-05 , -1e-07 )"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row sets all four extents because the caption rewrites negative or NaN minimums;
    // maximums print unchanged, negative ones included.
    setExtents(c.minX, c.maxX, c.minY, c.maxY);
    EXPECT_EQ(std::string(kTextAutoScalePrefix) + c.numbers, automaticScaleCaption());
  }
}

// Each row fits 4 / (N x v), with v at or below 0, or NaN, read as 0.1: 4 / (2 x 0.1) = 20 and 4 /
// (2 x 50) = 0.04. In the box, 50 gives 0.2, as 10 would.
TEST_F(ScaleRules, DisplayFactorFromVerticalScale) {
  const struct {
    const char* name;
    double v;
    int bounded;
    int n;
    double displayFactor;
  } cases[] = {
      {"0 reads as 0.1", 0, 0, 2, 20},
      {"NaN reads as 0.1", kNaN, 1, 2, 20},
      {"negative reads as 0.1", -3, 1, 1, 40},
      {"50 at Convert", 50, 0, 2, 0.04},
      {"50 in the box", 50, 1, 2, 0.2},
      {"10 in the box", 10, 1, 4, 0.1},
      {"infinity at Convert", std::numeric_limits<double>::infinity(), 0, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.gridMultiplier = c.n;
    EXPECT_EQ(Status::kOk, displayFactorFromVerticalScale(c.v, c.bounded));
    EXPECT_DOUBLE_EQ(c.displayFactor, app.displayFactor);
  }
}

// The text is 4 x maxZ / (N x cellSize x 255) to four digits: 40 / 51 = 0.7843. It is empty for a
// cell size that is not finite and positive, or for an infinite quotient.
TEST_F(ScaleRules, AutoVerticalScaleGivesFourDigits) {
  const struct {
    const char* name;
    double maxZ, cellSize;
    int n;
    const char* text;
  } cases[] = {
      {"highest point at grey 255", 63.75, 0.25, 4, "1"},
      {"rounded to 4 digits", 10, 0.1, 2, "0.7843"},  // 200 / 255
      {"large", 1e6, 0.001, 1, "1.569e+07"},
      {"cellSize 0", 5, 0, 2, ""},
      {"negative cellSize", 5, -0.5, 2, ""},
      {"NaN cellSize", 5, kNaN, 2, ""},
      {"quotient beyond a double", 1e300, 1e-300, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.extents.maxZ = c.maxZ;
    app.cellSize = c.cellSize;
    app.gridMultiplier = c.n;
    EXPECT_EQ(c.text, autoVerticalScale());
  }
}

// With N at or below 0 every rule refuses in both modes, and no scale field moves.
TEST_F(ScaleRules, MultiplierBelowOneChangesNothing) {
  setExtents(-3, 10, -1, 5);
  for (int n : {0, -4, INT_MIN}) {
    SCOPED_TRACE(n);
    for (ScaleMode mode : {Automatic, FixedMetres}) {
      app.gridMultiplier = n;
      app.scaleMode = mode;
      const AppState before = app;
      EXPECT_EQ(Status::kRejected, applyAutomaticScale());
      EXPECT_EQ("", applyFixedScale());
      EXPECT_EQ("", toggleScaleMode());
      EXPECT_EQ(Status::kRejected, displayFactorFromVerticalScale(2.0, 1));
      EXPECT_EQ("", autoVerticalScale());
      expectSameScale(before);
    }
  }
}

// Usable means finite and above zero: the smallest denormal passes, while -0.0, NaN and infinity
// fail.
TEST_F(ScaleRules, ScaleIsUsableOnlyWithAFiniteCellSizeAboveZero) {
  const struct {
    double cellSize;
    bool usable;
  } cases[] = {
      {0.1, true},
      {std::numeric_limits<double>::denorm_min(), true},
      {0.0, false},
      {-0.0, false},
      {-1.0, false},
      {kNaN, false},
      {std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cellSize);
    app.cellSize = c.cellSize;
    EXPECT_EQ(c.usable, scaleIsUsable());
  }
}

}  // namespace
