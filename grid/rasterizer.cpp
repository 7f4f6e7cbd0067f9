#include "grid/rasterizer.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/app_state.h"
#include "core/texts.h"
#include "core/thread_thresholds.h"
#include "core/window_port.h"
#include "core/worker_threads.h"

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

// Where the vertical line through x cuts an ordered face: the point on the
// long edge and the point on the short edge that spans x (or the corner b
// itself), with both Y values also snapped. They depend on x alone, so the
// rasteriser works them out once per column of a face.
struct EdgePoints {
  double yLong, zLong, yShort, zShort;
  double yLongSnapped, yShortSnapped;
};

// Edge points of the ordered triangle a, b, c (a.x <= b.x <= c.x) at x, for
// a.x < x < c.x (no denominator is then zero). Every formula is evaluated
// exactly in the order written, each named value rounded to a double.
inline EdgePoints edgePointsAt(const Corner& a, const Corner& b, const Corner& c, double x) {
  EdgePoints e;
  e.yLong = ((x - a.x) * c.y + (c.x - x) * a.y) / (c.x - a.x);
  e.zLong = a.z + ((x - a.x) / (c.x - a.x)) * (c.z - a.z);
  if (x == b.x) {
    e.yShort = b.y;
    e.zShort = b.z;
  } else if (x < b.x) {
    e.yShort = ((x - a.x) * b.y + (b.x - x) * a.y) / (b.x - a.x);
    e.zShort = a.z + ((x - a.x) / (b.x - a.x)) * (b.z - a.z);
  } else {
    e.yShort = ((x - c.x) * b.y + (b.x - x) * c.y) / (b.x - c.x);
    e.zShort = c.z + ((x - c.x) / (b.x - c.x)) * (b.z - c.z);
  }
  // Snapping to the resolution of doubles near 1.0 makes two ends that
  // differ only by rounding noise equal, so a face seen edge-on gives the
  // short edge's height instead of a quotient of two tiny differences. IEEE
  // arithmetic forbids folding (v + 1.0) - 1.0 into v, and the build never
  // relaxes IEEE semantics to allow it.
  e.yShortSnapped = (e.yShort + 1.0) - 1.0;
  e.yLongSnapped = (e.yLong + 1.0) - 1.0;
  return e;
}

// Whether y lies on the segment between the edge points: inclusive at both
// ends, on the values before snapping, so a centre exactly on an edge
// belongs to the face.
inline bool onSegment(const EdgePoints& e, double y) {
  return (e.yLong <= y && y <= e.yShort) || (e.yShort <= y && y <= e.yLong);
}

// Height at y on the segment between the edge points. Sets *outside to 0,
// or to -1 when y lies off the segment (the result then means nothing).
inline double heightBetween(const EdgePoints& e, double y, int* outside) {
  if (!onSegment(e, y)) {
    *outside = -1;
    return 0.0;
  }
  *outside = 0;
  if (e.yShortSnapped == e.yLongSnapped) return e.zShort;
  return e.zLong +
         ((y - e.yLongSnapped) / (e.yShortSnapped - e.yLongSnapped)) * (e.zShort - e.zLong);
}

inline Corner cornerAt(const FaceTable& t, int64_t slot) {
  return Corner{t.x[slot], t.y[slot], t.z[slot]};
}

inline void putCorner(const FaceTable& t, int64_t slot, const Corner& c) {
  t.x[slot] = c.x;
  t.y[slot] = c.y;
  t.z[slot] = c.z;
}

// Puts p and q into ascending X order, swapping only when q's X is
// strictly smaller (so equal X keep their order).
inline void orderPair(Corner* p, Corner* q) {
  const bool swap = q->x < p->x;
  const Corner low = {swap ? q->x : p->x, swap ? q->y : p->y, swap ? q->z : p->z};
  const Corner high = {swap ? p->x : q->x, swap ? p->y : q->y, swap ? p->z : q->z};
  *p = low;
  *q = high;
}

// Reversed, then sorted stably by X: corners of equal X end up in
// descending order of their former slot, so ties trade places each time a
// face is ordered again. Three compare-exchanges that swap only on a
// strictly smaller X sort stably, without branches on the data.
void orderFace(const FaceTable& t, int64_t face) {
  const int64_t base = face * 4;
  Corner c[3] = {cornerAt(t, base + 2), cornerAt(t, base + 1), cornerAt(t, base)};
  orderPair(&c[0], &c[1]);
  orderPair(&c[1], &c[2]);
  orderPair(&c[0], &c[1]);
  putCorner(t, base, c[0]);
  putCorner(t, base + 1, c[1]);
  putCorner(t, base + 2, c[2]);
  putCorner(t, base + 3, c[2]);
}

bool faceInTable(int face) {
  const FaceTable& t = app.faces;
  return face >= 0 && face < t.capacity && t.x != nullptr && t.y != nullptr && t.z != nullptr;
}

void captionProgress(int64_t percent) {
  char caption[64];
  std::snprintf(caption, sizeof caption, kTextProgress, static_cast<int>(percent));
  setCaption(caption);
  showProgress(static_cast<int>(percent));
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

// What sampling needs besides the faces, copied from the state record by
// the calling thread, so that workers never read it.
struct GridTarget {
  double* cells;
  unsigned char* covered;  // laid out as the cells
  int side;  // row stride, and the clipping limit of rows and columns
  double cellSize, originX, originY;
};

// One ordered face's corners and candidate cells.
struct FaceCells {
  Corner a, b, c;
  int colStart, colEnd, rowStart, rowEnd;
};

// Fills *f; returns whether the face can raise a cell (a corner above 0).
// A face that cannot still covers its cells.
bool faceCells(const FaceTable& t, const GridTarget& g, int64_t face, FaceCells* f) {
  const int64_t base = face * 4;
  f->a = cornerAt(t, base);
  f->b = cornerAt(t, base + 1);
  f->c = cornerAt(t, base + 2);
  const Corner& a = f->a;
  const Corner& b = f->b;
  const Corner& c = f->c;
  double yMin = a.y;
  if (b.y < yMin) yMin = b.y;
  if (c.y < yMin) yMin = c.y;
  double yMax = a.y;
  if (b.y > yMax) yMax = b.y;
  if (c.y > yMax) yMax = c.y;
  candidateRange(a.x, c.x, g.originX, g.cellSize, g.side, &f->colStart, &f->colEnd);
  candidateRange(yMin, yMax, g.originY, g.cellSize, g.side, &f->rowStart, &f->rowEnd);
  return a.z > 0.0 || b.z > 0.0 || c.z > 0.0;
}

// Samples face `face` (already ordered) into the rows rowLo <= row < rowHi
// of the grid, marking every cell whose centre lies on it as covered; the
// one-thread conversion passes all rows.
void sampleFace(const FaceTable& t, const GridTarget& g, int64_t face, int rowLo, int rowHi) {
  FaceCells f;
  // A face with no corner above 0 is still walked for its coverage, but no
  // height of it is ever stored: rounding could make one a hair above 0.
  const bool raises = faceCells(t, g, face, &f);
  const int rowStart = f.rowStart > rowLo ? f.rowStart : rowLo;
  const int rowEnd = f.rowEnd < rowHi ? f.rowEnd : rowHi;
  if (rowStart >= rowEnd) return;
  const Corner& a = f.a;
  const Corner& b = f.b;
  const Corner& c = f.c;
  const double cellSize = g.cellSize;
  const double originX = g.originX;
  const double originY = g.originY;

  // Columns go in chunks whose edge points are worked out once and then
  // used on every row. Each cell is visited once per face whatever the
  // order, so the result is that of visiting row by row. Centres grow with
  // the column and the row, so the cells that pass the X test form one run
  // of columns and those that pass the Y pre-test one run of rows: the
  // loops stop at the end of a run instead of testing every candidate,
  // which keeps the branches predictable.
  constexpr int kChunk = 32;
  EdgePoints edges[kChunk];
  for (int chunkStart = f.colStart; chunkStart < f.colEnd; chunkStart += kChunk) {
    const int chunkEnd = f.colEnd - chunkStart > kChunk ? chunkStart + kChunk : f.colEnd;
    // X test, both strict: [first, last) are the columns with xA < cx < xC.
    int first = chunkEnd;
    int last = chunkEnd;
    for (int col = chunkStart; col < chunkEnd; ++col) {
      const double cx = col * cellSize + cellSize * 0.5 + originX;
      if (!(a.x < cx)) continue;
      if (!(cx < c.x)) {
        last = col;
        break;
      }
      if (first == chunkEnd) first = col;
      edges[col - chunkStart] = edgePointsAt(a, b, c, cx);
    }
    if (first >= last) continue;
    // Y pre-test: rows whose centre lies at or below all three corners are
    // skipped, and so are those at or above all three.
    int row = rowStart;
    for (; row < rowEnd; ++row) {
      const double cy = row * cellSize + cellSize * 0.5 + originY;
      if (!(cy <= a.y && cy <= b.y && cy <= c.y)) break;
    }
    for (; row < rowEnd; ++row) {
      const double cy = row * cellSize + cellSize * 0.5 + originY;
      if (cy >= a.y && cy >= b.y && cy >= c.y) break;
      double* cells = g.cells + static_cast<int64_t>(row) * g.side;
      unsigned char* covered = g.covered + static_cast<int64_t>(row) * g.side;
      if (!raises) {
        for (int col = first; col < last; ++col)
          if (onSegment(edges[col - chunkStart], cy)) covered[col] = 1;
        continue;
      }
      for (int col = first; col < last; ++col) {
        int outside;
        const double h = heightBetween(edges[col - chunkStart], cy, &outside);
        if (outside != 0) continue;
        covered[col] = 1;
        // Written as "not greater" so that a NaN height is never stored; for
        // every other value this is the same as h <= 0 or cell >= h.
        if (!(h > 0.0) || !(h > cells[col])) continue;
        cells[col] = h;
      }
    }
  }
}

void clearRows(const GridTarget& g, int rowLo, int rowHi) {
  const int64_t end = static_cast<int64_t>(rowHi) * g.side;
  for (int64_t i = static_cast<int64_t>(rowLo) * g.side; i < end; ++i) g.cells[i] = 0.0;
  for (int64_t i = static_cast<int64_t>(rowLo) * g.side; i < end; ++i) g.covered[i] = 0;
}

// The conversion on the calling thread alone: every face ordered, then
// every face sampled, with the captions of each phase as it goes.
void rasterizeOnOneThread(const FaceTable& t, const GridTarget& g, int count) {
  for (int i = 0; i < count; ++i) {
    orderFace(t, i);
    if (i != 0 && i % 5000 == 0) captionProgress(25 * static_cast<int64_t>(i) / count);
  }
  for (int i = 0; i < count; ++i) {
    sampleFace(t, g, i, 0, g.side);
    if (i != 0 && i % 2000 == 0) captionProgress(75 * static_cast<int64_t>(i) / count + 25);
  }
}

// Progress of one worker, on a cache line of its own.
struct alignas(64) WorkerProgress {
  std::atomic<int64_t> faces{0};
};

// How often a worker publishes its progress.
constexpr int kProgressStride = 256;

// The captions of one phase: after face i for every i != 0 that is a
// multiple of `stride`, the value scale x i / count + offset. Shown from the
// calling thread in the order of i, each once its faces are done.
struct CaptionSchedule {
  int64_t next;  // face of the next caption
  int64_t stride;
  int64_t count;
  int64_t scale, offset;
};

// Shows every caption due once `done` faces are finished.
void showCaptionsDue(CaptionSchedule* s, int64_t done) {
  for (; s->next < s->count && s->next < done; s->next += s->stride)
    captionProgress(s->scale * s->next / s->count + s->offset);
}

// Rows per band of the sampling, cut so that each band holds about the same
// number of candidate cells: band k is rows [cut[k], cut[k + 1]).
// rowWork[k] holds the candidate cells of part k's faces per row, as
// differences from the row before.
std::vector<int> bandCuts(const std::vector<std::vector<int64_t>>& rowWork, const WorkCut& rows) {
  const int side = static_cast<int>(rows.span);
  std::vector<int64_t> rowCost(static_cast<size_t>(side));
  int64_t total = 0;
  int64_t level = 0;
  for (int row = 0; row < side; ++row) {
    for (const std::vector<int64_t>& work : rowWork) level += work[static_cast<size_t>(row)];
    rowCost[static_cast<size_t>(row)] = level;
    total += level;
  }
  const WorkCut cells{total, rows.parts};
  std::vector<int> cut(static_cast<size_t>(rows.parts) + 1, side);
  cut[0] = 0;
  int64_t sum = 0;
  int row = 0;
  for (int k = 1; k < rows.parts; ++k) {
    // An empty drawing of candidates still gets equal bands.
    if (total == 0) {
      cut[static_cast<size_t>(k)] = static_cast<int>(rows.begin(k));
      continue;
    }
    while (row < side && sum + rowCost[static_cast<size_t>(row)] <= cells.begin(k))
      sum += rowCost[static_cast<size_t>(row++)];
    cut[static_cast<size_t>(k)] = row;
  }
  return cut;
}

// The conversion cut into the parts of `faces`, the same result as on one
// thread: first each part's faces are ordered and an equal share of the
// grid rows cleared, then each thread samples every face into its own band
// of rows. A cell keeps the largest height any face gives it, whatever the
// order of the faces, and only its band's thread writes it. The calling
// thread shows each phase's captions in order as the faces get done.
void rasterizeOnWorkers(const FaceTable& t, const GridTarget& g, const WorkCut& faces) {
  const WorkCut rows{g.side, faces.parts};
  std::vector<WorkerProgress> progress(static_cast<size_t>(faces.parts));
  std::vector<std::vector<int64_t>> rowWork(static_cast<size_t>(faces.parts),
                                            std::vector<int64_t>(static_cast<size_t>(g.side) + 1));
  CaptionSchedule ordering = {5000, 5000, faces.span, 25, 0};
  runParts(
      faces,
      [&](int k, int64_t first, int64_t end) {
        clearRows(g, static_cast<int>(rows.begin(k)), static_cast<int>(rows.end(k)));
        std::vector<int64_t>& work = rowWork[static_cast<size_t>(k)];
        std::atomic<int64_t>& done = progress[static_cast<size_t>(k)].faces;
        for (int64_t i = first; i < end; ++i) {
          orderFace(t, i);
          FaceCells f;
          if (faceCells(t, g, i, &f) && f.rowStart < f.rowEnd && f.colStart < f.colEnd) {
            work[static_cast<size_t>(f.rowStart)] += f.colEnd - f.colStart;
            work[static_cast<size_t>(f.rowEnd)] -= f.colEnd - f.colStart;
          }
          if ((i - first) % kProgressStride == kProgressStride - 1) {
            done.store(i + 1 - first, std::memory_order_relaxed);
            workerCheckpoint();
          }
        }
        done.store(end - first, std::memory_order_relaxed);
      },
      [&] {
        int64_t done = 0;
        for (const WorkerProgress& p : progress) done += p.faces.load(std::memory_order_relaxed);
        showCaptionsDue(&ordering, done);
      });

  const std::vector<int> cut = bandCuts(rowWork, rows);
  for (WorkerProgress& p : progress) p.faces.store(0, std::memory_order_relaxed);
  CaptionSchedule sampling = {2000, 2000, faces.span, 75, 25};
  runWorkers(
      faces.parts,
      [&](int k) {
        const int rowLo = cut[static_cast<size_t>(k)];
        const int rowHi = cut[static_cast<size_t>(k) + 1];
        std::atomic<int64_t>& done = progress[static_cast<size_t>(k)].faces;
        if (rowLo < rowHi) {
          for (int64_t i = 0; i < faces.span; ++i) {
            sampleFace(t, g, i, rowLo, rowHi);
            if (i % kProgressStride == kProgressStride - 1) {
              done.store(i + 1, std::memory_order_relaxed);
              workerCheckpoint();
            }
          }
        }
        done.store(faces.span, std::memory_order_relaxed);
      },
      [&] {
        int64_t done = faces.span;
        for (const WorkerProgress& p : progress) {
          const int64_t count = p.faces.load(std::memory_order_relaxed);
          if (count < done) done = count;
        }
        showCaptionsDue(&sampling, done);
      });
}

}  // namespace

Status orderFaceVertices(int face) {
  if (!faceInTable(face)) return Status::kRejected;
  orderFace(app.faces, face);
  return Status::kOk;
}

double sampleFaceHeight(double x, double y, int face) {
  if (!faceInTable(face)) {
    outsideFlag = -1;
    return 0.0;
  }
  const FaceTable& t = app.faces;
  const int64_t base = static_cast<int64_t>(face) * 4;
  const EdgePoints e =
      edgePointsAt(cornerAt(t, base), cornerAt(t, base + 1), cornerAt(t, base + 2), x);
  return heightBetween(e, y, &outsideFlag);
}

int rasterizeFaces(int count) {
  const int64_t n = app.gridMultiplier;
  if (n < 1 || app.grid.cells == nullptr || app.grid.covered == nullptr ||
      app.grid.side != app.gridSide || static_cast<int64_t>(app.gridSide) != gridSideFor(n))
    return -1;
  if (!(app.cellSize > 0.0) || !std::isfinite(app.cellSize)) return -1;
  if (count > 0 && (!faceInTable(count - 1))) return -1;

  const GridTarget g = {app.grid.cells, app.grid.covered, app.gridSide,
                        app.cellSize,   app.originX,      app.originY};
  const WorkCut faces = cutWork(count, kRasterFacesPerThread);
  if (faces.parts <= 1) {
    clearRows(g, 0, g.side);
    if (count <= 0) return 0;
    rasterizeOnOneThread(app.faces, g, count);
  } else {
    rasterizeOnWorkers(app.faces, g, faces);
  }
  return count;
}
