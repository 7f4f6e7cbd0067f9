#include "preview/canvas.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "tests/support/dxf_text.h"
#include "tests/support/recording_port.h"

namespace {

__extension__ typedef __int128 Int128;

using Pixel = std::pair<int64_t, int64_t>;
using CanvasBytes = std::vector<unsigned char>;

constexpr int kRight = 259;  // canvas column of the right view's column 0

// The canvas right after a clear, from the layout: background everywhere,
// columns 257 and 258 black.
CanvasBytes clearedCanvas() {
  CanvasBytes c(kCanvasBytes, 60);
  for (int row = 0; row < kCanvasHeight; ++row)
    for (int column = 257; column <= 258; ++column)
      for (int b = 0; b < 3; ++b) c[row * kCanvasRowBytes + 3 * column + b] = 0;
  return c;
}

const unsigned char* pixel(int column, int row) {
  return previewCanvas.pixels + row * kCanvasRowBytes + 3 * column;
}

// Red byte set on the view pixels that lie inside the view.
void addLine(CanvasBytes* c, const std::vector<Pixel>& pixels, int firstColumn) {
  for (const Pixel& p : pixels)
    if (p.first >= 0 && p.first <= 256 && p.second >= 0 && p.second <= 256)
      (*c)[p.second * kCanvasRowBytes + 3 * (firstColumn + p.first) + 2] = 255;
}

// Compares the whole canvas and names the first byte that differs.
void expectCanvas(const CanvasBytes& expected) {
  for (int i = 0; i < kCanvasBytes; ++i) {
    if (expected[i] != previewCanvas.pixels[i]) {
      const int row = i / kCanvasRowBytes;
      const int column = i % kCanvasRowBytes / 3;
      ADD_FAILURE() << "pixel (" << column << ", " << row << ") byte " << i % 3 << ": expected "
                    << int(expected[i]) << ", got " << int(previewCanvas.pixels[i]);
      return;
    }
  }
}

Int128 magnitude(Int128 v) {
  return v < 0 ? -v : v;
}

// The stepping rule taken literally: dx and dy in the given order, the
// start at the smaller major coordinate, one product and one truncating
// division per major position. With wholeLength false only the major
// positions 0..256 are visited, which are the only ones that can set a
// pixel; that keeps ends up to 2^62 apart affordable.
std::vector<Pixel> rulePixels(Int128 x0, Int128 y0, Int128 x1, Int128 y1, bool wholeLength) {
  if (x0 == x1 && y0 == y1) return {{int64_t(x0), int64_t(y0)}};
  const Int128 dx = x1 - x0;
  const Int128 dy = y1 - y0;
  std::vector<Pixel> out;
  if (magnitude(dx) > magnitude(dy)) {
    const Int128 xs = x0 < x1 ? x0 : x1;
    const Int128 ys = x0 < x1 ? y0 : y1;
    const Int128 xe = x0 < x1 ? x1 : x0;
    const Int128 from = wholeLength || xs > 0 ? xs : 0;
    const Int128 to = wholeLength || xe - 1 < 256 ? xe - 1 : 256;
    for (Int128 x = from; x <= to; ++x)
      out.push_back({int64_t(x), int64_t(ys + (x - xs) * dy / dx)});
  } else {
    const Int128 ys = y0 < y1 ? y0 : y1;
    const Int128 xs = y0 < y1 ? x0 : x1;
    const Int128 ye = y0 < y1 ? y1 : y0;
    const Int128 from = wholeLength || ys > 0 ? ys : 0;
    const Int128 to = wholeLength || ye - 1 < 256 ? ye - 1 : 256;
    for (Int128 y = from; y <= to; ++y)
      out.push_back({int64_t(xs + (y - ys) * dx / dy), int64_t(y)});
  }
  return out;
}

// World coordinate that lands on view position v when cellSize x N is 1
// and the origin is 0: v - 0.5 + 0.5 is exact below 2^52, and above it
// both roundings go back to v for an even v.
double worldFor(double v) {
  const double w = v - 0.5;
  EXPECT_EQ(v, std::trunc(w + 0.5)) << "test setup: " << v;
  return w;
}

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    redrawWireframes(1);
    port_.events.clear();
  }
  void TearDown() override { resetAppState(); }

  // Room for `capacity` faces; each given face is (a, b, c), slot 3 = c.
  void setFaces(const std::vector<FaceCorners>& faces, int64_t capacity) {
    const uint64_t bytes = 4 * sizeof(double) * static_cast<uint64_t>(capacity);
    app.faces.x = static_cast<double*>(allocateZeroed(bytes));
    app.faces.y = static_cast<double*>(allocateZeroed(bytes));
    app.faces.z = static_cast<double*>(allocateZeroed(bytes));
    app.faces.capacity = capacity;
    for (size_t f = 0; f < faces.size(); ++f) {
      for (int k = 0; k < 4; ++k) {
        app.faces.x[4 * f + k] = faces[f].c[k].x;
        app.faces.y[4 * f + k] = faces[f].c[k].y;
        app.faces.z[4 * f + k] = faces[f].c[k].z;
      }
    }
    app.faceCount = static_cast<int>(faces.size());
  }

  // One view unit per world unit, origin at 0.
  void useUnitScale() {
    app.cellSize = 1.0;
    app.gridMultiplier = 1;
    app.originX = 0.0;
    app.originY = 0.0;
  }

  // A face (a, b, b) draws the line a-b and the point b, in plan from X
  // and Y and in elevation from X and Z; Z = Y puts the same line in both.
  void drawSegment(double ax, double ay, double bx, double by) {
    releaseFaceTable(&app.faces);
    setFaces({triangle({ax, ay, ay}, {bx, by, by}, {bx, by, by})}, 1);
    redrawWireframes(0);
  }

  RecordingPort port_;
};

TEST_F(Preview, ClearLeavesBackgroundAndSeparator) {
  std::memset(previewCanvas.pixels, 0xAB, kCanvasBytes);
  EXPECT_EQ(0, redrawWireframes(1));
  expectCanvas(clearedCanvas());
  EXPECT_EQ(1, port_.repaints());
}

TEST_F(Preview, LineExamples) {
  struct Case {
    const char* name;
    bool elevation;
    int x0, y0, x1, y1;
    std::vector<Pixel> set;  // view pixels; nothing else changes
  };
  std::vector<Pixel> diagonal, column, bottomRow, clippedRow;
  for (int i = 0; i < 10; ++i) diagonal.push_back({10 - i, i});
  for (int y = 0; y <= 256; ++y) column.push_back({5, y});
  for (int x = 0; x <= 255; ++x) bottomRow.push_back({x, 0});
  for (int x = 0; x <= 256; ++x) clippedRow.push_back({x, 9});
  const Case cases[] = {
      {"x-major, end not set", false, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
      {"equal slopes step along y from the lower end", false, 10, 0, 0, 10, diagonal},
      {"vertical through the whole view", false, 5, 300, 5, -10, column},
      {"zero length in plan", false, 4, 4, 4, 4, {{4, 4}}},
      {"elevation bottom row, column 515 unset", true, 0, 0, 256, 0, bottomRow},
      {"zero length in elevation", true, 4, 4, 4, 4, {{4, 4}}},
      {"elevation never reaches the separator", true, -300, 9, 600, 9, clippedRow},
      {"plan never reaches the separator", false, -300, 9, 600, 9, clippedRow},
      {"wholly outside", false, 257, 0, 400, 256, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    redrawWireframes(1);
    port_.events.clear();
    EXPECT_EQ(0, c.elevation ? drawElevationLine(c.x0, c.y0, c.x1, c.y1)
                             : drawPlanLine(c.x0, c.y0, c.x1, c.y1));
    CanvasBytes expected = clearedCanvas();
    addLine(&expected, c.set, c.elevation ? kRight : 0);
    expectCanvas(expected);
    EXPECT_EQ(0, port_.repaints());
  }
}

// Clipping must set exactly what the full stepping sets, whatever the
// direction, length and position of the line.
TEST_F(Preview, LinesMatchTheFullStepping) {
  std::mt19937_64 random(20240607);
  std::uniform_int_distribution<int> near(-400, 660);
  std::uniform_int_distribution<int> far(-30000, 30000);
  const CanvasBytes cleared = clearedCanvas();
  for (int i = 0; i < 600; ++i) {
    int x0 = near(random), y0 = near(random), x1 = near(random), y1 = near(random);
    if (i % 5 == 1) x1 = far(random);
    if (i % 5 == 2) y0 = far(random);
    if (i % 5 == 3) x0 = far(random), y1 = far(random);
    if (i % 7 == 0) y1 = y0 + (x1 - x0) * (i % 2 == 0 ? 1 : -1);  // equal slopes
    const bool elevation = i % 2 == 1;
    SCOPED_TRACE(testing::Message() << (elevation ? "elevation " : "plan ") << x0 << " " << y0
                                    << " " << x1 << " " << y1);
    std::memcpy(previewCanvas.pixels, cleared.data(), kCanvasBytes);
    if (elevation) {
      drawElevationLine(x0, y0, x1, y1);
    } else {
      drawPlanLine(x0, y0, x1, y1);
    }
    CanvasBytes expected = cleared;
    addLine(&expected, rulePixels(x0, y0, x1, y1, true), elevation ? kRight : 0);
    expectCanvas(expected);
    if (HasFailure()) return;
  }
}

// Ends anywhere in the int range: the products pass 2^63 and adding 259
// to an elevation column would overflow an int.
TEST_F(Preview, ExtremeEndsFollowTheRule) {
  const int picks[] = {INT_MIN, INT_MIN + 1, -1000000000,   -1,     0, 100, 256,
                       257,     1000000000,  INT_MAX - 259, INT_MAX};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
  std::uniform_int_distribution<int> pick(0, std::size(picks) - 1);
  const CanvasBytes cleared = clearedCanvas();
  for (int i = 0; i < 400; ++i) {
    int v[4];
    for (int& e : v) e = i % 3 == 0 ? any(random) : picks[pick(random)];
    if (i % 4 == 0) v[1] = pick(random) * 25;  // one end at a view row
    const bool elevation = i % 2 == 1;
    SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2] << " " << v[3]);
    std::memcpy(previewCanvas.pixels, cleared.data(), kCanvasBytes);
    if (elevation) {
      drawElevationLine(v[0], v[1], v[2], v[3]);
    } else {
      drawPlanLine(v[0], v[1], v[2], v[3]);
    }
    CanvasBytes expected = cleared;
    addLine(&expected, rulePixels(v[0], v[1], v[2], v[3], false), elevation ? kRight : 0);
    expectCanvas(expected);
    if (HasFailure()) return;
  }
}

// One view pixel is N x cellSize = 1 world unit here, from (10, -4) in plan
// and from Z = 0 in elevation.
TEST_F(Preview, WorldPositionsRoundHalfUp) {
  struct Case {
    const char* name;
    double x, y, z;
    int planX, planY, elevationZ;  // -1: off the view
  };
  const Case cases[] = {
      {"origin", 10.0, -4.0, 0.0, 0, 0, 0},
      {"0.7 before the origin lands on 0", 9.3, -4.7, -0.7, 0, 0, 0},
      {"2.5 rounds up", 12.5, -1.5, 2.5, 3, 3, 3},
      {"2.49 rounds down", 12.49, -1.51, 2.49, 2, 2, 2},
      {"-1.2 truncates to 0", 8.8, -5.2, -1.2, 0, 0, 0},
      {"-1.6 is off", 8.4, -5.6, -1.6, -1, -1, -1},
      {"last pixel", 266.0, 252.0, 256.0, 256, 256, 256},
      {"Z is not shifted by originY", 11.0, 0.0, 4.0, 1, 4, 4},
      {"past the last pixel", 266.6, 252.6, 256.6, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    app.cellSize = 0.5;
    app.gridMultiplier = 2;
    app.originX = 10.0;
    app.originY = -4.0;
    // All three corners on one point: a zero-length line in each view.
    setFaces({triangle({c.x, c.y, c.z}, {c.x, c.y, c.z}, {c.x, c.y, c.z})}, 1);
    redrawWireframes(0);
    CanvasBytes expected = clearedCanvas();
    if (c.planX >= 0) addLine(&expected, {{c.planX, c.planY}}, 0);
    if (c.planX >= 0 && c.elevationZ >= 0) addLine(&expected, {{c.planX, c.elevationZ}}, kRight);
    expectCanvas(expected);
  }
}

TEST_F(Preview, WireframeOfSmallFaceTable) {
  // View pixel v is world v - 0.5 + origin here (cellSize 0.25, N 4).
  app.cellSize = 0.25;
  app.gridMultiplier = 4;
  app.originX = 100.0;
  app.originY = 50.0;
  auto at = [](double vx, double vy, double vz) {
    return Corner{vx - 0.5 + 100.0, vy - 0.5 + 50.0, vz - 0.5};
  };
  // Face 1 runs out of the view on two sides; slot 3 of face 0 and all of
  // face 2 (beyond faceCount) would draw lines if they were drawn.
  setFaces({quad(at(10, 10, 0), at(20, 10, 40), at(10, 30, 100), at(200, 200, 200)),
            triangle(at(-20, 120, 7), at(300, 5, 250), at(128, 400, -9)),
            triangle(at(0, 0, 0), at(256, 256, 256), at(0, 256, 0))},
           3);
  app.faceCount = 2;
  EXPECT_EQ(0, redrawWireframes(0));

  const int plan[2][3][2] = {{{10, 10}, {20, 10}, {10, 30}}, {{-20, 120}, {300, 5}, {128, 400}}};
  const int height[2][3] = {{0, 40, 100}, {7, 250, -9}};
  CanvasBytes expected = clearedCanvas();
  for (int f = 0; f < 2; ++f) {
    const int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& e : edges) {
      const int a = e[0], b = e[1];
      addLine(&expected,
              rulePixels(plan[f][a][0], plan[f][a][1], plan[f][b][0], plan[f][b][1], true), 0);
      addLine(&expected, rulePixels(plan[f][a][0], height[f][a], plan[f][b][0], height[f][b], true),
              kRight);
    }
  }
  expectCanvas(expected);
  EXPECT_EQ(1, port_.repaints());

  // Any value but 1 draws them too.
  redrawWireframes(1);
  redrawWireframes(2);
  expectCanvas(expected);
}

// The wireframes of many faces drawn on 2, 3 and 4 threads paint the canvas
// one thread paints: faces near the view and far beyond it, lines of every
// slope, and faces beyond faceCount that must stay undrawn.
TEST_F(Preview, WireframesOnSeveralThreadsPaintWhatOneThreadPaints) {
  constexpr int kFaces = 300000;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> near(-40.0, 300.0);
  std::uniform_real_distribution<double> far(-1e12, 1e12);
  std::uniform_real_distribution<double> below(-40.0, 220.0);
  std::vector<FaceCorners> faces;
  for (int f = 0; f < kFaces; ++f) {
    auto corner = [&] {
      const bool isFar = random() % 50 == 0;
      return Corner{isFar ? far(random) : near(random), below(random), near(random) / 4};
    };
    // Small faces mostly, as in a terrain, with a long one now and then.
    const Corner a = corner();
    Corner b = a;
    Corner c = a;
    if (random() % 20 == 0) {
      b = corner();
      c = corner();
    } else {
      b.x += static_cast<double>(random() % 5);
      c.y += static_cast<double>(random() % 5);
      c.z += static_cast<double>(random() % 9) - 4.0;
    }
    faces.push_back(triangle(a, b, c));
  }
  // Beyond faceCount: lines across the top rows, which no counted face
  // reaches in plan, and across the elevation view's top.
  for (int f = 0; f < 1000; ++f)
    faces.push_back(triangle({0, 250, 120}, {200, 250, 120}, {0, 250, 120}));
  setFaces(faces, kFaces + 1000);
  app.faceCount = kFaces;
  app.cellSize = 0.5;
  app.gridMultiplier = 2;
  app.originX = -10.0;
  app.originY = 3.0;

  setWorkerThreadCount(1);
  redrawWireframes(0);
  const CanvasBytes one(previewCanvas.pixels, previewCanvas.pixels + kCanvasBytes);
  ASSERT_NE(clearedCanvas(), one);
  for (int threads : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    setWorkerThreadCount(threads);
    redrawWireframes(1);
    redrawWireframes(0);
    expectCanvas(one);
  }
  setWorkerThreadCount(0);
}

// Faces whose three corners fall on one view pixel, in plan, in elevation
// or in both, at the view's edges and just beyond them: each sets what its
// three lines set by the rule. Corners that are not numbers set nothing.
TEST_F(Preview, FacesWithinOnePixelSetWhatTheirLinesSet) {
  useUnitScale();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double places[] = {-5, -1, 0, 1, 128, 255, 256, 257};
  // Three world values that land on view position v: the first, just
  // below and just above it.
  auto within = [](double v, int k) { return v + (k == 0 ? -0.3 : k == 1 ? -0.1 : 0.2); };
  // Each face is drawn alone and compared with its three lines.
  using Three = std::array<double, 3>;
  auto expectFace = [&](const Three& x, const Three& y, const Three& z) {
    SCOPED_TRACE(testing::Message() << "x " << x[0] << " y " << y[0] << " z " << z[0]);
    releaseFaceTable(&app.faces);
    setFaces({triangle({x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]})}, 1);
    redrawWireframes(0);
    CanvasBytes expected = clearedCanvas();
    auto view = [](double w) { return std::trunc(w + 0.5); };
    const int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& e : edges) {
      const double h0 = view(x[e[0]]), h1 = view(x[e[1]]);
      const double p0 = view(y[e[0]]), p1 = view(y[e[1]]);
      const double v0 = view(z[e[0]]), v1 = view(z[e[1]]);
      if (!std::isfinite(h0) || !std::isfinite(h1)) continue;
      if (std::isfinite(p0) && std::isfinite(p1))
        addLine(&expected, rulePixels(Int128(h0), Int128(p0), Int128(h1), Int128(p1), true), 0);
      if (std::isfinite(v0) && std::isfinite(v1))
        addLine(&expected, rulePixels(Int128(h0), Int128(v0), Int128(h1), Int128(v1), true),
                kRight);
    }
    expectCanvas(expected);
  };
  for (double h : places) {
    for (double v : places) {
      const Three x = {within(h, 0), within(h, 1), within(h, 2)};
      const Three y = {within(v, 2), within(v, 0), within(v, 1)};
      // Z on one pixel too; then apart in one view only, at any corner.
      const Three z = {within(v, 1), within(v, 2), within(v, 0)};
      expectFace(x, y, z);
      for (const Three& apart : {Three{v - 3, v, v + 4}, Three{v, v, v + 4}, Three{v + 2, v, v}}) {
        expectFace(x, y, apart);
        expectFace(x, apart, y);
      }
      if (HasFailure()) return;
    }
  }
  // Not numbers: NaN and infinite corners, all three alike.
  expectFace({nan, nan, nan}, {1, 1, 1}, {2, 2, 2});
  expectFace({3, 3, 3}, {nan, nan, nan}, {inf, inf, inf});
  expectFace({-inf, -inf, -inf}, {4, 4, 4}, {4, 4, 4});
}

// Ends between 2^31 and 2^62 view pixels away: exactly the rule's pixels.
TEST_F(Preview, FarVerticesFollowTheRule) {
  useUnitScale();
  std::mt19937_64 random(99);
  std::uniform_int_distribution<int64_t> near(-300, 560);
  std::uniform_int_distribution<int64_t> mantissa(-(int64_t(1) << 40), int64_t(1) << 40);
  std::uniform_int_distribution<int> exponent(1, 21);
  auto far = [&] { return std::ldexp(double(mantissa(random)), exponent(random)); };
  for (int i = 0; i < 300; ++i) {
    double v[4] = {double(near(random)), double(near(random)), far(), far()};
    if (i % 3 == 0) v[1] = far();  // one coordinate far on each end
    if (i % 3 == 1) v[0] = far(), v[1] = far();
    if (i % 5 == 0) {  // equal slopes, each sum exact
      const double d = std::ldexp(double(mantissa(random)), exponent(random) % 11);
      v[2] = v[0] + d;
      v[3] = v[1] - d;
    }
    SCOPED_TRACE(testing::Message() << v[0] << " " << v[1] << " " << v[2] << " " << v[3]);
    drawSegment(worldFor(v[0]), worldFor(v[1]), worldFor(v[2]), worldFor(v[3]));
    CanvasBytes expected = clearedCanvas();
    std::vector<Pixel> line =
        rulePixels(Int128(v[0]), Int128(v[1]), Int128(v[2]), Int128(v[3]), false);
    line.push_back({int64_t(v[2]), int64_t(v[3])});  // the face's zero-length line b-b
    addLine(&expected, line, 0);
    addLine(&expected, line, kRight);
    expectCanvas(expected);
    if (HasFailure()) return;
  }
}

// Ends up to 1e300 pixels away are exact and cheap. A line through the
// view's corner (0, 0) in direction (p, q) sets what any other stretch of
// that line does once its ends lie beyond the view: the rule's pixels
// depend only on the line, the sign of its slope and the major range
// inside the view.
TEST_F(Preview, AstronomicallyFarVerticesKeepTheirLine) {
  useUnitScale();
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> direction(-300, 300);
  std::uniform_int_distribution<int> multiple(-5, 40);
  std::uniform_int_distribution<int> exponent(60, 990);
  for (int i = 0; i < 200; ++i) {
    const int p = direction(random), q = direction(random);
    if (p == 0 && q == 0) continue;
    const int j = multiple(random);
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    const double scale = std::ldexp(sign, exponent(random));
    // Near end j x (p, q); far end scale x (p, q), or both far.
    const bool bothFar = i % 3 == 0;
    const double ax = bothFar ? -scale * p : j * p, ay = bothFar ? -scale * q : j * q;
    SCOPED_TRACE(testing::Message() << "(" << p << ", " << q << ") j " << j << " scale " << scale);
    drawSegment(bothFar ? ax : worldFor(ax), bothFar ? ay : worldFor(ay), scale * p, scale * q);
    const Int128 m = sign > 0 ? 1000 : -1000;
    const Int128 nearX = bothFar ? -m * p : j * p, nearY = bothFar ? -m * q : j * q;
    CanvasBytes expected = clearedCanvas();
    const std::vector<Pixel> line = rulePixels(nearX, nearY, m * p, m * q, false);
    addLine(&expected, line, 0);
    addLine(&expected, line, kRight);
    expectCanvas(expected);
    if (HasFailure()) return;
  }

  struct Case {
    const char* name;
    double ax, ay, bx, by;
    std::vector<Pixel> set;
  };
  std::vector<Pixel> row, steep, column, belowHalf;
  for (int x = 10; x <= 256; ++x) row.push_back({x, 5});
  // dx / dy = (1e300 - 10) / (1e300 - 5) lies just under 1: steps along y
  // from (10, 5), and from the second row on x falls one short of y + 5.
  steep.push_back({10, 5});
  for (int y = 6; y <= 252; ++y) steep.push_back({y + 4, y});
  for (int y = 0; y <= 256; ++y) column.push_back({5, y});
  // dy / dx = (5e299 - 3) / 1e300 lies just below 1/2 (5e299 is exactly half
  // of 1e300 in binary), so an even x lands one row under x / 2.
  for (int x = 0; x <= 256; ++x)
    belowHalf.push_back({x, 3 + (x % 2 == 0 && x > 0 ? x / 2 - 1 : x / 2)});
  const Case cases[] = {
      {"level to 1e300", 10, 5, 1e300, 5, row},
      {"steeper than 1 by a hair", 10, 5, 1e300, 1e300, steep},
      {"slope just under one half", 0, 3, 1e300, 5e299, belowHalf},
      {"vertical from far to far", 5, -1e300, 5, 1e300, column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drawSegment(worldFor(c.ax), worldFor(c.ay), c.bx, c.by);
    CanvasBytes expected = clearedCanvas();
    addLine(&expected, c.set, 0);
    addLine(&expected, c.set, kRight);
    expectCanvas(expected);
  }
}

// A view position that overflows to infinity has no place: its lines are
// not drawn, and nothing else changes.
TEST_F(Preview, PositionsBeyondDoublesDrawNothing) {
  app.cellSize = 1e-300;
  app.gridMultiplier = 1;
  drawSegment(0.0, 0.0, 1e10, 1e-299);
  expectCanvas(clearedCanvas());
}

TEST_F(Preview, UnusableScaleLeavesViewsEmpty) {
  struct Case {
    const char* name;
    double cellSize;
    int multiplier;
  };
  const Case cases[] = {
      {"cellSize 0", 0.0, 2},
      {"negative cellSize", -0.1, 2},
      {"NaN cellSize", std::nan(""), 2},
      {"infinite cellSize", std::numeric_limits<double>::infinity(), 2},
      {"multiplier 0", 0.1, 0},
      {"negative multiplier", 0.1, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetAppState();
    setFaces({triangle({0, 0, 0}, {5, 1, 1}, {1, 5, 2})}, 1);
    ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 257));
    app.gridSide = 257;
    for (int i = 0; i < 257 * 257; ++i) app.grid.cells[i] = 1.0;
    app.cellSize = c.cellSize;
    app.gridMultiplier = c.multiplier;
    port_.events.clear();
    redrawWireframes(0);
    expectCanvas(clearedCanvas());
    if (!(c.cellSize > 0.0 && std::isfinite(c.cellSize))) {
      drawHeightView(0);
      expectCanvas(clearedCanvas());
    }
    EXPECT_EQ(c.cellSize > 0.0 && std::isfinite(c.cellSize) ? 1 : 2, port_.repaints());
  }
}

TEST_F(Preview, HeightViewColours) {
  struct Case {
    const char* name;
    double height;  // grey quotient = 4 x height here
    unsigned char blue, green, red;
  };
  const Case cases[] = {
      {"1 is grey", 0.25, 1, 1, 1},
      {"254 is grey", 63.5, 254, 254, 254},
      {"255 is red", 63.75, 0, 0, 255},
      {"255.9 truncates to red", 63.975, 0, 0, 255},
      {"256 is magenta, not clamped", 64.0, 255, 0, 255},
      {"huge is magenta", 1e300, 255, 0, 255},
      {"infinite quotient is magenta", 1e308, 255, 0, 255},
      {"0.9 truncates to dark blue", 0.225, 60, 0, 0},
      {"0 is dark blue", 0.0, 60, 0, 0},
      {"below 0 is dark blue", -3.0, 60, 0, 0},
      {"NaN shows as 0", std::nan(""), 60, 0, 0},
  };
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, 257));
  app.gridSide = 257;
  app.gridMultiplier = 1;
  app.cellSize = 0.5;
  app.displayFactor = 2.0;
  const int row = 7;
  for (size_t i = 0; i < std::size(cases); ++i) app.grid.cells[row * 257 + 3 * i] = cases[i].height;
  drawPlanLine(0, 0, 256, 256);
  CanvasBytes leftBefore(previewCanvas.pixels, previewCanvas.pixels + kCanvasBytes);
  port_.events.clear();

  EXPECT_EQ(0, drawHeightView(0));
  EXPECT_EQ(1, port_.repaints());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const unsigned char* p = pixel(kRight + 3 * int(i), row);
    EXPECT_EQ(cases[i].blue, p[0]);
    EXPECT_EQ(cases[i].green, p[1]);
    EXPECT_EQ(cases[i].red, p[2]);
  }
  // The left view and the separator stay; the rest of the right view is 0.
  for (int y = 0; y <= 256; ++y) {
    ASSERT_EQ(0, std::memcmp(leftBefore.data() + y * kCanvasRowBytes,
                             previewCanvas.pixels + y * kCanvasRowBytes, 3 * kRight));
    const unsigned char* p = pixel(kRight + 1, y);
    EXPECT_EQ(60, p[0]);
    EXPECT_EQ(0, p[1] + p[2]);
  }
}

// FIX and the grid box change N after a conversion: the view keeps
// showing every grid point the grid's own multiplier picks, never reading
// outside the grid (the sanitizers would catch it).
TEST_F(Preview, HeightViewReadsWithTheGridsMultiplier) {
  const int side = 2 * 256 + 1;
  ASSERT_EQ(Status::kOk, allocateHeightGrid(&app.grid, side));
  app.gridSide = side;
  app.cellSize = 1.0;
  app.displayFactor = 1.0;
  auto grey = [](int r, int c) { return 1 + (3 * r + 7 * c) % 250; };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) app.grid.cells[r * side + c] = grey(r, c);
  for (int multiplier : {8, 1, 0, -1, 2}) {
    SCOPED_TRACE(multiplier);
    app.gridMultiplier = multiplier;
    drawHeightView(0);
    for (int y = 0; y <= 256; ++y) {
      for (int x = 0; x <= 256; ++x) {
        const unsigned char* p = pixel(kRight + x, y);
        ASSERT_EQ(grey(2 * y, 2 * x), p[0]) << x << ", " << y;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
      }
    }
  }
}

TEST_F(Preview, BlankOrMissingGridFillsBackground) {
  struct Case {
    const char* name;
    int blank;
  };
  const Case cases[] = {{"blank, no grid", 1}, {"no grid yet", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    redrawWireframes(1);
    drawPlanLine(0, 3, 256, 3);
    drawElevationLine(0, 3, 256, 3);
    CanvasBytes expected = clearedCanvas();
    std::vector<Pixel> row;
    for (int x = 0; x < 256; ++x) row.push_back({x, 3});
    addLine(&expected, row, 0);
    port_.events.clear();
    EXPECT_EQ(0, drawHeightView(c.blank));
    expectCanvas(expected);
    EXPECT_EQ(1, port_.repaints());
  }
}

TEST_F(Preview, CanvasBitmapHeader) {
  drawPlanLine(0, 0, 256, 100);
  drawHeightView(1);
  std::vector<unsigned char> file(kCanvasFileBytes, 0xEE);
  EXPECT_EQ(Status::kOk, writeCanvasBitmap(file.data()));
  const unsigned char header[54] = {
      'B',  'M',               // signature
      0x42, 0x12, 0x06, 0x00,  // file size 397,890
      0,    0,    0,    0,     // reserved
      54,   0,    0,    0,     // offset of the pixels
      40,   0,    0,    0,     // info header size
      0x04, 0x02, 0,    0,     // width 516
      0x01, 0x01, 0,    0,     // height 257, bottom-up
      1,    0,                 // planes
      24,   0,                 // bits per pixel
      0,    0,    0,    0,     // no compression
      0,    0,    0,    0,     // image size
      0,    0,    0,    0,     // horizontal resolution
      0,    0,    0,    0,     // vertical resolution
      0,    0,    0,    0,     // colours used
      0,    0,    0,    0,     // important colours
  };
  for (int i = 0; i < 54; ++i) EXPECT_EQ(header[i], file[i]) << "byte " << i;
  EXPECT_EQ(0, std::memcmp(previewCanvas.pixels, file.data() + 54, kCanvasBytes));
}

}  // namespace
