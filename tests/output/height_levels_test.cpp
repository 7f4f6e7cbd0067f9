#include "output/height_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/app_state.h"
#include "output/byte_sink.h"
#include "tests/output/output_fixture.h"

namespace {

class HeightLevels : public OutputTest {
 public:
  unsigned char& covered(int row, int col) { return app.grid.covered[row * app.grid.side + col]; }

  // Covers cell (row, col) at height h.
  void cover(int row, int col, double h) {
    cell(row, col) = h;
    covered(row, col) = 1;
  }

  HeightField field() {
    HeightField f;
    EXPECT_EQ(Status::kOk, currentHeightField(&f));
    return f;
  }
};

TEST_F(HeightLevels, LevelsRunFromTheLowestToTheHighestCoveredHeight) {
  const LevelScale scale = {2.0, 8.0};  // level 0 at 2, level 65535 at 10
  const struct {
    const char* name;
    double h;
    uint16_t level;
  } cases[] = {
      {"lowest", 2.0, 0},
      {"highest", 10.0, 65535},
      {"middle: 32767.5 rounds up", 6.0, 32768},
      {"one level up from the lowest", 2.0 + 8.0 / 65535, 1},
      {"a third of a level rounds down", 2.0 + 8.0 / 65535 / 3, 0},
      {"below the lowest", -5.0, 0},
      {"above the highest", 1e300, 65535},
      {"infinite", std::numeric_limits<double>::infinity(), 65535},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.level, levelOf(c.h, scale));
  }
  // Every covered height the same: all of them 65535.
  EXPECT_EQ(65535, levelOf(4.0, LevelScale{4.0, 0.0}));
  EXPECT_EQ(65535, levelOf(0.0, LevelScale{0.0, 0.0}));
}

TEST_F(HeightLevels, TheRangeCountsCoveredCellsOnlyIncludingThoseAt0) {
  giveGrid(1);
  const struct {
    const char* name;
    void (*setUp)(HeightLevels*);
    int64_t count;
    double min, max;
  } cases[] = {
      {"nothing covered", [](HeightLevels*) {}, 0, 0.0, 0.0},
      // Uncovered cells hold 0.0 and stay out of the lowest height.
      {"covered above 0",
       [](HeightLevels* t) {
         t->cover(3, 4, 7.5);
         t->cover(200, 1, 2.25);
       },
       2, 2.25, 7.5},
      // A face at or below 0 leaves a covered 0.0, the lowest height then.
      {"covered at 0",
       [](HeightLevels* t) {
         t->cover(3, 4, 7.5);
         t->cover(256, 256, 0.0);
       },
       2, 0.0, 7.5},
      // A grid of 300 a side gives a field of 257: a cell past it does not
      // count.
      {"past the side",
       [](HeightLevels* t) {
         ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 300));
         t->cover(0, 4, 3.0);
         t->cover(0, 280, 1.0);
       },
       1, 3.0, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart(1);
    c.setUp(this);
    // Not something a conversion leaves, but uncovered is uncovered.
    cell(100, 100) = 99.0;
    const CoveredHeights h = coveredHeights(field());
    EXPECT_EQ(c.count, h.count);
    EXPECT_EQ(c.min, h.min);
    EXPECT_EQ(c.max, h.max);
  }
}

TEST_F(HeightLevels, RawImageHoldsTheRowsNorthToSouthLittleEndian) {
  giveGrid(1);
  cover(256, 0, 3.0);                   // north-west corner: the first level of the file
  cover(0, 0, 5.0);                     // south-west: the first level of the last row
  cover(0, 256, 1.0);                   // south-east: the last level
  cover(128, 7, 5.0 * 0x1234 / 65535);  // level 0x1234: low byte 0x34 first
  cover(128, 8, 0.0);                   // covered at 0, the lowest height
  const HeightField f = field();
  const LevelScale scale = levelScaleOf(coveredHeights(f));
  EXPECT_EQ(0.0, scale.base);
  EXPECT_EQ(5.0, scale.span);

  ByteBlock block;
  ASSERT_EQ(Status::kOk, writeRawLevels(f, scale, blockSink(&block)));
  const std::string raw(reinterpret_cast<const char*>(block.bytes), block.size);
  releaseByteBlock(&block);
  ASSERT_EQ(rawLevelsLength(257), static_cast<int64_t>(raw.size()));
  ASSERT_EQ(2 * 257 * 257, rawLevelsLength(257));
  auto levelAt = [&raw](int imageRow, int col) {
    const size_t at = 2 * (static_cast<size_t>(imageRow) * 257 + col);
    return static_cast<uint8_t>(raw[at]) | static_cast<uint8_t>(raw[at + 1]) << 8;
  };
  EXPECT_EQ(39321, levelAt(0, 0));  // 3 / 5 x 65535
  EXPECT_EQ(65535, levelAt(256, 0));
  EXPECT_EQ(13107, levelAt(256, 256));  // 1 / 5 x 65535
  const size_t at = 2 * (128 * 257 + 7);
  EXPECT_EQ(0x34, static_cast<uint8_t>(raw[at]));
  EXPECT_EQ(0x12, static_cast<uint8_t>(raw[at + 1]));
  EXPECT_EQ(0, levelAt(128, 8));
  // Everything else lies under no face.
  int others = 0;
  for (int row = 0; row < 257; ++row)
    for (int col = 0; col < 257; ++col) others += levelAt(row, col) != 0;
  EXPECT_EQ(4, others);
}

TEST_F(HeightLevels, NothingToWriteOrARefusingSinkIsReported) {
  HeightField f;
  EXPECT_EQ(Status::kRejected, currentHeightField(&f));  // no grid yet
  ByteBlock block;
  EXPECT_EQ(Status::kRejected, writeRawLevels(f, LevelScale{}, blockSink(&block)));
  EXPECT_EQ(0, block.size);

  giveGrid(1);
  ASSERT_EQ(Status::kOk, currentHeightField(&f));
  EXPECT_EQ(257, f.side);
  ByteSink refusing;
  static int calls;
  calls = 0;
  refusing.put = [](void*, const unsigned char*, int64_t) { return ++calls < 3; };
  EXPECT_EQ(Status::kWriteFailed, writeRawLevels(f, LevelScale{}, refusing));
  EXPECT_EQ(3, calls);  // it stops at the first refusal
}

}  // namespace
