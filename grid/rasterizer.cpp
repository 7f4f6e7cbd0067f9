#include "grid/rasterizer.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/app_state.h"
#include "app/texts.h"
#include "app/window_port.h"

// The heights must come out the same to the last bit on every build: each
// operation below has to be rounded to a double as it happens (no x87
// extended precision), and the build keeps -ffp-contract=off so that no
// product and sum are fused into one rounding.
static_assert(FLT_EVAL_METHOD == 0, "every double operation must round to double");

int outsideFlag = 0;

namespace {

struct Corner {
  double x, y, z;
};

// Height of the ordered triangle a, b, c (a.x <= b.x <= c.x) at (x, y), for
// a.x < x < c.x. Sets *outside to 0, or to -1 when (x, y) lies off the face
// (the result then means nothing). Every formula is evaluated exactly in the
// order written, each named value rounded to a double.
inline double heightOnFace(const Corner& a, const Corner& b, const Corner& c, double x, double y,
                           int* outside) {
  *outside = 0;
  // The vertical line through x meets the long edge a-c ...
  double yLong = ((x - a.x) * c.y + (c.x - x) * a.y) / (c.x - a.x);
  double zLong = a.z + ((x - a.x) / (c.x - a.x)) * (c.z - a.z);
  // ... and the short edge that spans x, or the corner b itself.
  double yShort;
  double zShort;
  if (x == b.x) {
    yShort = b.y;
    zShort = b.z;
  } else if (x < b.x) {
    yShort = ((x - a.x) * b.y + (b.x - x) * a.y) / (b.x - a.x);
    zShort = a.z + ((x - a.x) / (b.x - a.x)) * (b.z - a.z);
  } else {
    yShort = ((x - c.x) * b.y + (b.x - x) * c.y) / (b.x - c.x);
    zShort = c.z + ((x - c.x) / (b.x - c.x)) * (b.z - c.z);
  }
  // Inclusive at both ends, on the values before snapping: a centre exactly
  // on an edge belongs to the face.
  if (!((yLong <= y && y <= yShort) || (yShort <= y && y <= yLong))) {
    *outside = -1;
    return 0.0;
  }
  // Snapping to the resolution of doubles near 1.0 makes two ends that
  // differ only by rounding noise equal, so a face seen edge-on gives the
  // short edge's height instead of a quotient of two tiny differences. IEEE
  // arithmetic forbids folding (v + 1.0) - 1.0 into v, and nothing in the
  // build allows it (no -ffast-math or -Ofast).
  yShort = (yShort + 1.0) - 1.0;
  yLong = (yLong + 1.0) - 1.0;
  if (yShort == yLong) return zShort;
  return zLong + ((y - yLong) / (yShort - yLong)) * (zShort - zLong);
}

inline Corner cornerAt(const FaceTable& t, int64_t slot) {
  return Corner{t.x[slot], t.y[slot], t.z[slot]};
}

inline void putCorner(const FaceTable& t, int64_t slot, const Corner& c) {
  t.x[slot] = c.x;
  t.y[slot] = c.y;
  t.z[slot] = c.z;
}

bool faceInTable(int face) {
  const FaceTable& t = app.faces;
  return face >= 0 && face < t.capacity && t.x != nullptr && t.y != nullptr && t.z != nullptr;
}

void showProgress(int64_t percent) {
  char caption[64];
  std::snprintf(caption, sizeof caption, kTextProgress, static_cast<int>(percent));
  setCaption(caption);
}

// trunc(q) clipped to 0..limit. The clipping is done in floating point
// before the conversion, so a corner far from the grid (or an infinite or
// NaN quotient) never reaches an int conversion out of its range; inside the
// range the result is the truncated quotient, clipped as an int would be.
int clippedIndex(double q, int limit) {
  if (!(q > 0.0)) return 0;
  if (q >= static_cast<double>(limit)) return limit;
  return static_cast<int>(q);
}

// Candidate range [*start, *end) of columns (or rows) for a face spanning
// lo..hi along that axis: one cell below and two above the cells whose
// centres can lie inside.
void candidateRange(double lo, double hi, double origin, double cellSize, int limit, int* start,
                    int* end) {
  *start = clippedIndex(((lo - origin) - cellSize * 0.5) / cellSize, limit);
  *end = clippedIndex(((hi - origin) - cellSize * 0.5) / cellSize + 2, limit);
}

// Samples face `face` (already ordered) into the grid.
void sampleFace(int face, int limit) {
  const FaceTable& t = app.faces;
  const int64_t base = static_cast<int64_t>(face) * 4;
  const Corner a = cornerAt(t, base);
  const Corner b = cornerAt(t, base + 1);
  const Corner c = cornerAt(t, base + 2);
  if (!(a.z > 0.0 || b.z > 0.0 || c.z > 0.0)) return;

  const double cellSize = app.cellSize;
  const double originX = app.originX;
  const double originY = app.originY;
  double yMin = a.y;
  if (b.y < yMin) yMin = b.y;
  if (c.y < yMin) yMin = c.y;
  double yMax = a.y;
  if (b.y > yMax) yMax = b.y;
  if (c.y > yMax) yMax = c.y;

  int colStart, colEnd, rowStart, rowEnd;
  candidateRange(a.x, c.x, originX, cellSize, limit, &colStart, &colEnd);
  candidateRange(yMin, yMax, originY, cellSize, limit, &rowStart, &rowEnd);

  const int side = app.grid.side;
  for (int row = rowStart; row < rowEnd; ++row) {
    const double cy = row * cellSize + cellSize * 0.5 + originY;
    // The Y pre-test depends on the row alone: only a centre strictly
    // between the face's lowest and highest Y goes on.
    if (cy >= a.y && cy >= b.y && cy >= c.y) continue;
    if (cy <= a.y && cy <= b.y && cy <= c.y) continue;
    double* cells = app.grid.cells + static_cast<int64_t>(row) * side;
    for (int col = colStart; col < colEnd; ++col) {
      const double cx = col * cellSize + cellSize * 0.5 + originX;
      if (!(a.x < cx && cx < c.x)) continue;
      int outside;
      const double h = heightOnFace(a, b, c, cx, cy, &outside);
      // Written as "not greater" so that a NaN height is never stored; for
      // every other value this is the same as h <= 0 or cell >= h.
      if (outside != 0 || !(h > 0.0) || !(h > cells[col])) continue;
      cells[col] = h;
    }
  }
}

}  // namespace

int orderFaceVertices(int face) {
  if (!faceInTable(face)) return -1;
  const FaceTable& t = app.faces;
  const int64_t base = static_cast<int64_t>(face) * 4;
  // Reversed, then sorted stably by X: corners of equal X end up in
  // descending order of their former slot, so ties trade places each time
  // a face is ordered again.
  Corner c[3] = {cornerAt(t, base + 2), cornerAt(t, base + 1), cornerAt(t, base)};
  for (int i = 1; i < 3; ++i) {
    Corner moving = c[i];
    int j = i;
    while (j > 0 && moving.x < c[j - 1].x) {
      c[j] = c[j - 1];
      --j;
    }
    c[j] = moving;
  }
  putCorner(t, base, c[0]);
  putCorner(t, base + 1, c[1]);
  putCorner(t, base + 2, c[2]);
  putCorner(t, base + 3, c[2]);
  return 0;
}

double sampleFaceHeight(double x, double y, int face) {
  if (!faceInTable(face)) {
    outsideFlag = -1;
    return 0.0;
  }
  const FaceTable& t = app.faces;
  const int64_t base = static_cast<int64_t>(face) * 4;
  return heightOnFace(cornerAt(t, base), cornerAt(t, base + 1), cornerAt(t, base + 2), x, y,
                      &outsideFlag);
}

int rasterizeFaces(int count) {
  const int64_t n = app.gridMultiplier;
  if (n < 1 || app.grid.cells == nullptr || app.grid.side != app.gridSide ||
      static_cast<int64_t>(app.gridSide) != n * 256 + 1)
    return -1;
  if (!(app.cellSize > 0.0) || !std::isfinite(app.cellSize)) return -1;
  if (count > 0 && (!faceInTable(count - 1))) return -1;

  const int limit = app.gridSide;
  double* cells = app.grid.cells;
  const int64_t total = static_cast<int64_t>(limit) * limit;
  for (int64_t i = 0; i < total; ++i) cells[i] = 0.0;
  if (count <= 0) return 0;

  for (int i = 0; i < count; ++i) {
    orderFaceVertices(i);
    if (i != 0 && i % 5000 == 0) showProgress(25 * static_cast<int64_t>(i) / count);
  }
  for (int i = 0; i < count; ++i) {
    sampleFace(i, limit);
    if (i != 0 && i % 2000 == 0) showProgress(75 * static_cast<int64_t>(i) / count + 25);
  }
  return count;
}
