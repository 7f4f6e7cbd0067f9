#include "mesh/face_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/worker_threads.h"

namespace {

class FaceTableTest : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override {
    setWorkerThreadCount(0);
    releaseFaceTable(&table);
  }

  // A fresh table whose first elements are as given (four per face) and the
  // rest zero; one counted marker holds two faces.
  void fill(const std::vector<double>& xs, const std::vector<double>& ys,
            const std::vector<double>& zs) {
    ASSERT_EQ(Status::kOk, allocateFaceTable(&table, static_cast<int64_t>(xs.size() + 7) / 8));
    for (size_t j = 0; j < xs.size(); ++j) {
      table.x[j] = xs[j];
      table.y[j] = ys[j];
      table.z[j] = zs[j];
    }
  }

  FaceTable table;
};

TEST_F(FaceTableTest, AllocatesZeroFilledRoomForTwiceTheCount) {
  ASSERT_EQ(Status::kOk, allocateFaceTable(&table, 3));
  EXPECT_EQ(6, table.capacity);
  table.x[0] = 5.0;
  // A new drawing replaces the arrays whole, zero-filled again.
  ASSERT_EQ(Status::kOk, allocateFaceTable(&table, 2));
  EXPECT_EQ(4, table.capacity);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(0.0, table.x[j]);
    EXPECT_EQ(0.0, table.y[j]);
    EXPECT_EQ(0.0, table.z[j]);
  }
}

TEST_F(FaceTableTest, RefusesCountsWhoseSizeDoesNotFit) {
  const int64_t counts[] = {-1, INT64_MAX / 8, INT64_MAX};
  for (int64_t count : counts) {
    SCOPED_TRACE(count);
    ASSERT_EQ(Status::kOk, allocateFaceTable(&table, 1));
    EXPECT_EQ(Status::kNoMemory, allocateFaceTable(&table, count));
    EXPECT_EQ(nullptr, table.x);
    EXPECT_EQ(nullptr, table.y);
    EXPECT_EQ(nullptr, table.z);
    EXPECT_EQ(0, table.capacity);
  }
}

TEST_F(FaceTableTest, ExtentsCoverAllFourSlotsOfTheValidFacesOnly) {
  // Face 0 has its extremes in slot 3; face 1 lies beyond every bound but is
  // not counted.
  fill({1, 2, 3, 9, 50, 50, 50, 50}, {-1, -2, -3, -8, 50, 50, 50, 50},
       {4, 5, 6, 7, 50, 50, 50, 50});
  Extents e;
  ASSERT_EQ(0, computeExtents(table, 1, &e));
  EXPECT_EQ(9.0, e.maxX);
  EXPECT_EQ(1.0, e.minX);
  EXPECT_EQ(-1.0, e.maxY);
  EXPECT_EQ(-8.0, e.minY);
  EXPECT_EQ(7.0, e.maxZ);
}

TEST_F(FaceTableTest, ExtentBoundsStartAtNineHundredMillionAndMoveOnlyStrictly) {
  const double big = 999999999.0;
  struct Case {
    const char* name;
    double value;  // every coordinate of the one face
    Extents expected;
  };
  const Case cases[] = {
      {"all above the start", 2e9, {2e9, 2e9, big, big, 2e9}},
      {"all below the start", -2e9, {-big, -big, -2e9, -2e9, -big}},
      {"equal to the start", big, {big, big, big, big, big}},
      {"inside the start bounds", 3.5, {3.5, 3.5, 3.5, 3.5, 3.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill({c.value, c.value, c.value, c.value}, {c.value, c.value, c.value, c.value},
         {c.value, c.value, c.value, c.value});
    Extents e;
    computeExtents(table, 1, &e);
    EXPECT_EQ(c.expected.maxX, e.maxX);
    EXPECT_EQ(c.expected.maxY, e.maxY);
    EXPECT_EQ(c.expected.minX, e.minX);
    EXPECT_EQ(c.expected.minY, e.minY);
    EXPECT_EQ(c.expected.maxZ, e.maxZ);
  }
}

TEST_F(FaceTableTest, ExtentsOfNoFacesOrTooManyStayWithinTheTable) {
  fill({1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4});
  Extents none;
  computeExtents(table, 0, &none);
  EXPECT_EQ(-999999999.0, none.maxX);
  EXPECT_EQ(999999999.0, none.minY);
  // A count beyond the capacity (2 faces) reads only the table's own slots.
  Extents all;
  computeExtents(table, 1000, &all);
  EXPECT_EQ(4.0, all.maxX);
  EXPECT_EQ(0.0, all.minX);  // the zero-filled second face
}

// Bitwise, so that -0.0 and +0.0 tell apart.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(FaceTableTest, ExtentsOnSeveralThreadsKeepTheFirstOfEqualBounds) {
  // Enough faces for three threads. Zeros compare equal whatever their sign,
  // so a bound of 0 keeps the first zero it met; the stretches each thread
  // takes must not change which one that is.
  constexpr int kFaces = 3 << 18;
  constexpr int64_t kElements = 4 * int64_t{kFaces};
  ASSERT_EQ(Status::kOk, allocateFaceTable(&table, kFaces / 2));
  for (double* a : {table.x, table.y, table.z}) {
    for (int64_t j = 0; j < kElements; ++j) a[j] = -1.0;
  }
  struct Case {
    const char* name;
    std::vector<int64_t> negativeZeros;  // elements holding -0.0, the rest of the zeros +0.0
    std::vector<int64_t> positiveZeros;
  };
  const Case cases[] = {
      {"-0.0 first, +0.0 in a later stretch", {5}, {kElements - 3}},
      {"+0.0 first, -0.0 in a later stretch", {kElements / 2 + 1}, {kElements / 3 - 1}},
      {"both in the last stretch", {kElements - 1}, {kElements - 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int64_t j : c.negativeZeros) table.x[j] = table.y[j] = table.z[j] = -0.0;
    for (int64_t j : c.positiveZeros) table.x[j] = table.y[j] = table.z[j] = 0.0;
    // -5 and 7 mark the minimum and maximum of X and Y, once per stretch.
    table.x[kElements / 3] = table.y[kElements - 5] = -5.0;
    table.x[kElements / 2] = table.y[kElements / 3 + 9] = 7.0;
    Extents one, many;
    setWorkerThreadCount(1);
    computeExtents(table, kFaces, &one);
    for (int threads : {2, 3}) {
      SCOPED_TRACE(threads);
      setWorkerThreadCount(threads);
      computeExtents(table, kFaces, &many);
      EXPECT_TRUE(sameBits(one.maxX, many.maxX));
      EXPECT_TRUE(sameBits(one.minX, many.minX));
      EXPECT_TRUE(sameBits(one.maxY, many.maxY));
      EXPECT_TRUE(sameBits(one.minY, many.minY));
      EXPECT_TRUE(sameBits(one.maxZ, many.maxZ));
    }
    setWorkerThreadCount(0);
    EXPECT_EQ(7.0, one.maxX);
    EXPECT_EQ(-5.0, one.minY);
    EXPECT_TRUE(sameBits(one.maxZ, table.z[std::min(c.negativeZeros[0], c.positiveZeros[0])]));
    for (int64_t j : c.negativeZeros) table.x[j] = table.y[j] = table.z[j] = -1.0;
    for (int64_t j : c.positiveZeros) table.x[j] = table.y[j] = table.z[j] = -1.0;
  }
}

}  // namespace
