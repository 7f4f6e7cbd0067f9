// The wireframes of faces in one of their forms (core/processor_forms.h):
// the view positions of every corner computed and the faces' lines drawn.
// The plain form is preview/canvas.cpp's; the SSE4.1 form
// (preview/wireframe_sse41.cpp) rounds toward zero in one instruction. The
// positions, and so the pixels, are the very same.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/processor_forms.h"

// Where a view's line pixels go: the red byte of view pixel (x, y) is
// red[y * rowBytes + x * pixelBytes]. A view of the canvas, or a mask of
// its own that is laid onto the canvas afterwards.
struct LineTarget {
  unsigned char* red;
  int64_t rowBytes;
  int64_t pixelBytes;
};

// The three lines of a face in one view, between its corners' positions
// (h[k], v[k]), into `target` (preview/canvas.cpp).
void drawFaceLines(const double* h, const double* v, const LineTarget& target);

// trunc(value / cellSize / n + 0.5), left to right; a whole number of any
// size, or not finite.
[[gnu::always_inline]] inline double viewPosition(double value, double cellSize, double n) {
  return std::trunc(value / cellSize / n + 0.5);
}

// What the wireframes are drawn from, taken from the state record before
// any drawing starts.
struct WireframeSource {
  const double* x;
  const double* y;
  const double* z;
  double originX;
  double originY;
  double cellSize;
  double n;
};

// The plan and the elevation wireframes of faces [begin, end), each into
// its own target; a corner's horizontal view position serves both.
[[gnu::always_inline]] inline void drawFaces(const WireframeSource& source, int64_t begin,
                                             int64_t end, const LineTarget& plan,
                                             const LineTarget& elevation) {
  const double cellSize = source.cellSize;
  const double n = source.n;
  for (int64_t f = begin; f < end; ++f) {
    double h[3];
    double p[3];
    double e[3];
    for (int k = 0; k < 3; ++k) {
      const int64_t slot = 4 * f + k;
      h[k] = viewPosition(source.x[slot] - source.originX, cellSize, n);
      p[k] = viewPosition(source.y[slot] - source.originY, cellSize, n);
      e[k] = viewPosition(source.z[slot], cellSize, n);
    }
    drawFaceLines(h, p, plan);
    drawFaceLines(h, e, elevation);
  }
}

// The plan and the elevation wireframes of faces [begin, end) of `source`.
using DrawFaces = void (*)(const WireframeSource& source, int64_t begin, int64_t end,
                           const LineTarget& plan, const LineTarget& elevation);
void drawFacesPlain(const WireframeSource& source, int64_t begin, int64_t end,
                    const LineTarget& plan, const LineTarget& elevation);
void drawFacesSse41(const WireframeSource& source, int64_t begin, int64_t end,
                    const LineTarget& plan, const LineTarget& elevation);
extern const FormTable<DrawFaces> kDrawFaceForms;
