// The preview canvas and its drawing routines. Lines are stepped exactly,
// in 64-bit integers near the view and in the wide integers of
// preview/wide_int.h beyond; writeCanvasBitmap puts the canvas behind the
// BMP header of core/bmp_header.h (file size 397,890, width 516, height 257),
// the 257 rows of 1548 bytes as they are (no padding, as 1548 is a multiple
// of four).
#include "preview/canvas.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/bmp_header.h"
#include "core/thread_thresholds.h"
#include "core/window_port.h"
#include "core/worker_threads.h"
#include "grid/height_grid.h"
#include "preview/wide_int.h"
#include "preview/wireframe_forms.h"

PreviewCanvas previewCanvas;

namespace {

constexpr int kViewLast = 256;         // last column and row of each view
constexpr int kSeparatorColumn = 257;  // two black columns, 257 and 258
constexpr int kRightViewColumn = 259;  // canvas column of the right view's column 0
constexpr unsigned char kBackground = 60;

// Lines whose four coordinates all lie within -2^31..2^31 (every int among
// them) are stepped in 64-bit integers: each product (position - start) x
// difference stays below 2^64 there. Anything farther takes the wide path.
constexpr double kNarrowLimit = 2147483648.0;  // 2^31

unsigned char* pixelAt(int column, int row) {
  return previewCanvas.pixels + row * kCanvasRowBytes + 3 * column;
}

void paint(int column, int row, unsigned char blue, unsigned char green, unsigned char red) {
  unsigned char* p = pixelAt(column, row);
  p[0] = blue;
  p[1] = green;
  p[2] = red;
}

// The view of the canvas whose column 0 is canvas column firstColumn.
LineTarget canvasView(int firstColumn) {
  return LineTarget{pixelAt(firstColumn, 0) + 2, kCanvasRowBytes, 3};
}

// Sets the red byte of view pixel (x, y) when it lies inside the view;
// anything else is skipped.
void setLinePixel(int64_t x, int64_t y, const LineTarget& target) {
  if (x < 0 || x > kViewLast || y < 0 || y > kViewLast) return;
  target.red[y * target.rowBytes + x * target.pixelBytes] = 255;
}

// The line's ends as (major, minor) coordinates, ordered so that the
// stepping starts from the end with the smaller major coordinate.
template <typename T>
void alongMajorAxis(bool xMajor, T x0, T y0, T x1, T y1, T* start, T* end, T* side, T* sideEnd) {
  *start = xMajor ? x0 : y0;
  *end = xMajor ? x1 : y1;
  *side = xMajor ? y0 : x0;
  *sideEnd = xMajor ? y1 : x1;
  if (*end < *start) {
    std::swap(*start, *end);
    std::swap(*side, *sideEnd);
  }
}

// The line stepping on coordinates within -2^31..2^31. Every major position
// outside 0..256 would set nothing, so only those inside are visited; each
// visited one sets exactly the pixel the full stepping would.
void stepNarrowLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const LineTarget& target) {
  if (x0 == x1 && y0 == y1) {
    setLinePixel(x0, y0, target);
    return;
  }
  const int64_t dx = x1 - x0;
  const int64_t dy = y1 - y0;
  // Equal slopes step along y.
  const bool xMajor = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
  int64_t start, end, side, sideEnd;
  alongMajorAxis(xMajor, x0, y0, x1, y1, &start, &end, &side, &sideEnd);
  const uint64_t along = static_cast<uint64_t>(end - start);
  const int64_t across = sideEnd - side;
  const uint64_t acrossSize = static_cast<uint64_t>(across < 0 ? -across : across);
  const int64_t first = start > 0 ? start : 0;
  const int64_t last = end - 1 < kViewLast ? end - 1 : kViewLast;
  for (int64_t m = first; m <= last; ++m) {
    // Both factors are below 2^32, so the product fits; dividing the sizes
    // and then applying the sign truncates toward zero like the signed form.
    const uint64_t step = static_cast<uint64_t>(m - start) * acrossSize / along;
    const int64_t n =
        across < 0 ? side - static_cast<int64_t>(step) : side + static_cast<int64_t>(step);
    if (xMajor) {
      setLinePixel(m, n, target);
    } else {
      setLinePixel(n, m, target);
    }
  }
}

// The line stepping on ends of any finite size, exact. At the first visible
// major position the minor offset q = floor(t x across / along) may be huge,
// but only 257 values of it put the pixel inside the view: q = qLow + j with
// j from 0 to 256. The start finds j (or learns that it can never reach the
// window), after which j grows by 0 or 1 per step (across <= along), carried
// by the remainder of the division.
void stepWideLine(double x0, double y0, double x1, double y1, const LineTarget& target) {
  const Wide dx = wideSub(wideFromWhole(x1), wideFromWhole(x0));
  const Wide dy = wideSub(wideFromWhole(y1), wideFromWhole(y0));
  const bool xMajor = wideLess(wideAbs(dy), wideAbs(dx));
  double start, end, side, sideEnd;
  alongMajorAxis(xMajor, x0, y0, x1, y1, &start, &end, &side, &sideEnd);
  // Both ends on one pixel: some coordinate lies beyond 2^31, so off view.
  if (start == end) return;
  const double first = start > 0.0 ? start : 0.0;
  const double last = end > kViewLast + 1.0 ? kViewLast : end - 1.0;  // exact when small
  if (first > last) return;
  const int from = static_cast<int>(first);
  const int to = static_cast<int>(last);

  const Wide along = wideSub(wideFromWhole(end), wideFromWhole(start));
  const Wide acrossSigned = wideSub(wideFromWhole(sideEnd), wideFromWhole(side));
  const bool descending = wideIsNegative(acrossSigned);
  const Wide across = wideAbs(acrossSigned);
  // Ascending, the pixel is side + q, visible for q = -side .. 256 - side;
  // descending it is side - q, visible for q = side - 256 .. side.
  const Wide sideWide = wideFromWhole(side);
  const Wide qLow = descending ? wideSub(sideWide, wideFromInt(kViewLast)) : wideNegate(sideWide);
  // rest = t x across - qLow x along = j x along + remainder.
  Wide rest = wideSub(wideMul(wideSub(wideFromInt(from), wideFromWhole(start)), across),
                      wideMul(qLow, along));
  // At most 256 steps follow, each raising j by at most 1.
  if (wideLess(rest, wideTimes(-kViewLast, along)) ||
      !wideLess(rest, wideTimes(kViewLast + 1, along))) {
    return;
  }
  int low = -kViewLast;
  int high = kViewLast;
  while (low < high) {
    const int mid = low + (high - low + 1) / 2;
    if (wideLess(rest, wideTimes(mid, along))) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  int j = low;
  rest = wideSub(rest, wideTimes(j, along));
  for (int m = from; m <= to; ++m) {
    if (j >= 0) {
      const int n = descending ? kViewLast - j : j;
      if (xMajor) {
        setLinePixel(m, n, target);
      } else {
        setLinePixel(n, m, target);
      }
    }
    rest = wideAdd(rest, across);
    if (!wideLess(rest, along)) {
      rest = wideSub(rest, along);
      if (++j > kViewLast) return;
    }
  }
}

bool isNarrow(double v) {
  return v >= -kNarrowLimit && v <= kNarrowLimit;
}

// A line between two view positions held as whole numbers in doubles, of
// any size. A line with a position that is not a number (an overflow to
// infinity, or NaN) has no place in the view and is not drawn.
void drawViewLine(double x0, double y0, double x1, double y1, const LineTarget& target) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Every pixel of a line lies between its ends in both directions.
  if ((x0 < 0.0 && x1 < 0.0) || (y0 < 0.0 && y1 < 0.0)) return;
  if ((x0 > kViewLast && x1 > kViewLast) || (y0 > kViewLast && y1 > kViewLast)) return;
  if (isNarrow(x0) && isNarrow(y0) && isNarrow(x1) && isNarrow(y1)) {
    stepNarrowLine(static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
                   static_cast<int64_t>(y1), target);
  } else {
    stepWideLine(x0, y0, x1, y1, target);
  }
}

// drawViewLine of a line whose ends are the same position: the one pixel
// there, when it lies inside the view (never for NaN).
void drawViewPoint(double x, double y, const LineTarget& target) {
  if (x >= 0.0 && x <= kViewLast && y >= 0.0 && y <= kViewLast) {
    setLinePixel(static_cast<int64_t>(x), static_cast<int64_t>(y), target);
  }
}

}  // namespace

// The three lines of a face in one view, between its corners' positions
// (h[k], v[k]). A face within one pixel, as most are in a large drawing,
// draws that pixel three times over: once is enough.
void drawFaceLines(const double* h, const double* v, const LineTarget& target) {
  if (h[0] == h[1] && h[1] == h[2] && v[0] == v[1] && v[1] == v[2]) {
    drawViewPoint(h[0], v[0], target);
    return;
  }
  drawViewLine(h[0], v[0], h[1], v[1], target);
  drawViewLine(h[1], v[1], h[2], v[2], target);
  drawViewLine(h[0], v[0], h[2], v[2], target);
}

void drawFacesPlain(const WireframeSource& source, int64_t begin, int64_t end,
                    const LineTarget& plan, const LineTarget& elevation) {
  drawFaces(source, begin, end, plan, elevation);
}

const FormTable<DrawFaces> kDrawFaceForms = {{
    drawFacesPlain,
    nullptr,
    nullptr,
    ORVALIS_X86_FORM(drawFacesSse41),
    nullptr,
    nullptr,
}};

namespace {

// The wireframes of faces [begin, end) in the form chosen.
void drawWireframe(const WireframeSource& source, int64_t begin, int64_t end,
                   const LineTarget& plan, const LineTarget& elevation) {
  static const DrawFaces draw = chosenForm(kDrawFaceForms);
  draw(source, begin, end, plan, elevation);
}

constexpr int64_t kViewPixels = (kViewLast + 1) * (kViewLast + 1);

// Both views' wireframes of every face. With threads to spare, each thread
// draws a share of the faces into masks of its own, one for each view; the
// masks are then laid onto the canvas. A line only ever sets a pixel's red
// byte, so the canvas is the one a single pass in order paints.
void drawWireframes() {
  const FaceTable& faces = app.faces;
  if (faces.x == nullptr || faces.y == nullptr || faces.z == nullptr) return;
  const int64_t count = app.faceCount < faces.capacity ? app.faceCount : faces.capacity;
  if (count <= 0) return;
  const WireframeSource source{faces.x,
                               faces.y,
                               faces.z,
                               app.originX,
                               app.originY,
                               app.cellSize,
                               static_cast<double>(app.gridMultiplier)};
  const WorkCut cut = cutWork(count, kWireframeFacesPerThread);
  if (cut.parts <= 1) {
    drawWireframe(source, 0, count, canvasView(0), canvasView(kRightViewColumn));
    return;
  }
  // Mask 2j is the plan of part j's faces, mask 2j + 1 their elevation.
  std::vector<unsigned char> masks(static_cast<size_t>(2 * cut.parts * kViewPixels), 0);
  auto mask = [&](int m) { return LineTarget{masks.data() + m * kViewPixels, kViewLast + 1, 1}; };
  runParts(cut, [&](int j, int64_t begin, int64_t end) {
    drawWireframe(source, begin, end, mask(2 * j), mask(2 * j + 1));
  });
  for (int m = 0; m < 2 * cut.parts; ++m) {
    const unsigned char* drawn = masks.data() + m * kViewPixels;
    const LineTarget view = canvasView(m % 2 == 1 ? kRightViewColumn : 0);
    for (int64_t y = 0; y <= kViewLast; ++y) {
      for (int64_t x = 0; x <= kViewLast; ++x) {
        if (drawn[y * (kViewLast + 1) + x] != 0) setLinePixel(x, y, view);
      }
    }
  }
}

void paintRightView(unsigned char blue, unsigned char green, unsigned char red) {
  for (int y = 0; y <= kViewLast; ++y)
    for (int x = 0; x <= kViewLast; ++x) paint(kRightViewColumn + x, y, blue, green, red);
}

// The height view's colour of a grey quotient, compared in floating point so
// that no huge, infinite or NaN quotient reaches an integer conversion. NaN
// shows as 0 does.
void paintHeight(int column, int row, double quotient) {
  if (quotient >= 256.0) {
    paint(column, row, 255, 0, 255);
  } else if (quotient >= 255.0) {
    paint(column, row, 0, 0, 255);
  } else if (quotient >= 1.0) {
    const unsigned char grey = static_cast<unsigned char>(static_cast<int>(quotient));
    paint(column, row, grey, grey, grey);
  } else {
    paint(column, row, kBackground, 0, 0);
  }
}

}  // namespace

int redrawWireframes(int clearOnly) {
  std::memset(previewCanvas.pixels, kBackground, sizeof previewCanvas.pixels);
  for (int y = 0; y <= kViewLast; ++y) {
    paint(kSeparatorColumn, y, 0, 0, 0);
    paint(kSeparatorColumn + 1, y, 0, 0, 0);
  }
  // A scale that cannot map leaves both views empty rather than dividing by it.
  if (clearOnly != 1 && scaleIsUsable() && app.gridMultiplier >= 1) {
    drawWireframes();
  }
  requestRepaint();
  return 0;
}

int drawPlanLine(int x0, int y0, int x1, int y1) {
  stepNarrowLine(x0, y0, x1, y1, canvasView(0));
  return 0;
}

int drawElevationLine(int x0, int z0, int x1, int z1) {
  // Shifting the view's columns to the canvas's is done at the pixel, so
  // no int can overflow; a zero-length line sets its pixel, as in plan.
  stepNarrowLine(x0, z0, x1, z1, canvasView(kRightViewColumn));
  return 0;
}

int drawHeightView(int blank) {
  // The grid is read with the multiplier it was converted with, which FIX
  // and the grid box may have changed since: never outside the grid.
  const int n = heightGridMultiplier();
  if (blank == 1 || app.grid.cells == nullptr || n < 1 || !scaleIsUsable()) {
    paintRightView(kBackground, kBackground, kBackground);
    requestRepaint();
    return 0;
  }
  const int64_t side = app.grid.side;
  for (int y = 0; y <= kViewLast; ++y) {
    const double* row = app.grid.cells + static_cast<int64_t>(y) * n * side;
    for (int x = 0; x <= kViewLast; ++x) {
      const double h = row[static_cast<int64_t>(x) * n];
      paintHeight(kRightViewColumn + x, y, h / app.cellSize * app.displayFactor);
    }
  }
  requestRepaint();
  return 0;
}

Status writeCanvasBitmap(unsigned char* file) {
  if (file == nullptr) return Status::kRejected;
  putBmpHeader(file, kCanvasWidth, kCanvasHeight, kCanvasFileBytes);
  std::memcpy(file + kBmpHeaderBytes, previewCanvas.pixels, kCanvasBytes);
  return Status::kOk;
}
