// The conversion spread over threads against the one-thread conversion:
// the same grid to the bit, the same reordered table, the same captions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "grid/rasterizer.h"
#include "tests/support/recording_port.h"

namespace {

struct Table {
  std::vector<double> x, y, z;
};

// What one conversion leaves behind.
struct Outcome {
  std::vector<double> grid;
  Table faces;
  std::vector<std::string> captions;
};

// Overlapping faces of every size over a grid of 257 cells a side (cell 1,
// origin 0): tiny ones, ones across many bands, a crowd on a few rows (so
// that the bands are cut unevenly), ties in X, equal heights where faces
// overlap, faces below zero and faces reaching past the grid.
Table overlappingFaces(int count) {
  std::mt19937 random(12);
  auto uniform = [&random](double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(random()) / 4294967296.0);
  };
  Table t;
  for (int i = 0; i < count; ++i) {
    double cx, cy, size;
    const int kind = i % 50;
    if (kind < 20) {  // a crowd on rows 100 to 104
      cx = uniform(0, 257);
      cy = uniform(100, 104);
      size = uniform(0.5, 3);
    } else if (kind == 20) {  // large, across many rows and past the edges
      cx = uniform(-40, 300);
      cy = uniform(-40, 300);
      size = uniform(20, 150);
    } else {
      cx = uniform(0, 257);
      cy = uniform(0, 257);
      size = uniform(0.2, 12);
    }
    for (int k = 0; k < 3; ++k) {
      // Corners on whole and half units give ties in X and centres on edges.
      double x = std::floor(2 * (cx + uniform(-size, size))) / 2;
      double y = std::floor(2 * (cy + uniform(-size, size))) / 2;
      double z = i % 7 == 0 ? 5.0 : uniform(-20, 60);
      t.x.push_back(x);
      t.y.push_back(y);
      t.z.push_back(z);
    }
    for (std::vector<double>* v : {&t.x, &t.y, &t.z}) v->push_back(v->back());
  }
  return t;
}

class RasterizerThreads : public ::testing::Test {
 protected:
  void SetUp() override { resetAppState(); }
  void TearDown() override {
    setWorkerThreadCount(0);
    resetAppState();
  }

  // Converts `faces` at N = 1 on `threads` threads, `times` times over.
  Outcome convert(const Table& faces, int threads, int times = 1) {
    resetAppState();
    setWorkerThreadCount(threads);
    const int count = static_cast<int>(faces.x.size() / 4);
    app.gridMultiplier = 1;
    app.gridSide = 257;
    app.cellSize = 1.0;
    Outcome out;
    if (allocateHeightGrid(&app.grid, 257) != Status::kOk) return out;
    double** arrays[3] = {&app.faces.x, &app.faces.y, &app.faces.z};
    const std::vector<double>* source[3] = {&faces.x, &faces.y, &faces.z};
    for (int a = 0; a < 3; ++a) {
      *arrays[a] = static_cast<double*>(allocateZeroed(source[a]->size() * sizeof(double)));
      std::memcpy(*arrays[a], source[a]->data(), source[a]->size() * sizeof(double));
    }
    app.faces.capacity = count;
    // Stale heights that the conversion has to clear.
    for (int i = 0; i < 257 * 257; ++i) app.grid.cells[i] = 99.0;
    RecordingPort port;
    for (int round = 0; round < times; ++round) EXPECT_EQ(count, rasterizeFaces(count));
    out.grid.assign(app.grid.cells, app.grid.cells + 257 * 257);
    out.faces.x.assign(app.faces.x, app.faces.x + 4 * count);
    out.faces.y.assign(app.faces.y, app.faces.y + 4 * count);
    out.faces.z.assign(app.faces.z, app.faces.z + 4 * count);
    out.captions = port.captions();
    return out;
  }
};

// Bitwise, so that a -0.0 for a 0.0 or a NaN would show.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(RasterizerThreads, AnyThreadCountGivesTheOneThreadResult) {
  struct Case {
    int faces;
    int times;  // conversions in a row: ties in X trade places each time
  };
  const Case cases[] = {{30000, 1}, {30000, 2}, {51234, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.faces) + " faces, " + std::to_string(c.times) + " times");
    const Table faces = overlappingFaces(c.faces);
    const Outcome one = convert(faces, 1, c.times);
    int filled = 0;
    for (double h : one.grid) filled += h > 0.0;
    ASSERT_GT(filled, 257 * 257 / 2);  // the faces do reach most cells
    ASSERT_FALSE(one.captions.empty());
    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Outcome many = convert(faces, threads, c.times);
      EXPECT_TRUE(sameBits(one.grid, many.grid));
      EXPECT_TRUE(sameBits(one.faces.x, many.faces.x));
      EXPECT_TRUE(sameBits(one.faces.y, many.faces.y));
      EXPECT_TRUE(sameBits(one.faces.z, many.faces.z));
      EXPECT_EQ(one.captions, many.captions);
    }
  }
}

TEST_F(RasterizerThreads, ReadsTheThreadCountFromItsText) {
  struct Case {
    const char* text;
    int count;  // 0: not a count
  };
  const Case cases[] = {
      {"1", 1},
      {"3", 3},
      {" 8 ", 8},
      {"+2", 2},
      {"64", 64},
      {"65", 64},
      {"99999999999999999999", 64},
      {"0", 0},
      {"-2", 0},
      {"", 0},
      {"two", 0},
      {"2x", 0},
      {"1.5", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "(absent)" : c.text);
    EXPECT_EQ(c.count, parseWorkerThreadCount(c.text));
  }
}

TEST_F(RasterizerThreads, TheFixedCountWinsOverTheEnvironment) {
  setenv("ORVALIS_THREADS", "5", 1);
  EXPECT_EQ(5, workerThreadCount());
  setWorkerThreadCount(2);
  EXPECT_EQ(2, workerThreadCount());
  setWorkerThreadCount(0);
  unsetenv("ORVALIS_THREADS");
  const int cores = workerThreadCount();
  EXPECT_GE(cores, 1);
  setenv("ORVALIS_THREADS", "none", 1);
  EXPECT_EQ(cores, workerThreadCount());
  unsetenv("ORVALIS_THREADS");
}

}  // namespace
