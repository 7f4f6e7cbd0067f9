// The parts are walked side by side, each storing its faces straight into
// the table at the place they will have if every marker gives as many
// faces as the first entities of the drawing do (one, or two for quads).
// Then the parts are checked in order: a part whose first entity the
// one-thread walk would not have started at (the entity before ran past
// the part's first marker) is walked again from where that entity ended,
// and a part whose faces do not stand where they belong is walked once
// more into its right place. Whatever falls outside the usual (a value out
// of range, fewer markers claimed than there are, a table too small) is
// left to the one-thread walk.
#include "mesh/face_placement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/worker_threads.h"
#include "mesh/entity_walk.h"
#include "mesh/marker_search.h"

namespace {

// The drawing's parts and where each part's walk starts and stops.
struct Parts {
  int count = 0;
  std::vector<int64_t> markers;  // face markers whose first byte lies in part k
  std::vector<int64_t> start;    // where part k's walk starts; start[count] = length
  int64_t totalMarkers = 0;
};

// Part k walks the entities whose markers lie before the next part's start.
int64_t partStop(const Parts& p, int k) {
  return k + 1 == p.count ? INT64_MAX : p.start[k + 1];
}

// True when the load's scan was made on exactly these part bounds.
bool scanFits(const DrawingScan* scan, const std::vector<int64_t>& bounds) {
  if (scan == nullptr || scan->parts + 1 != static_cast<int>(bounds.size())) return false;
  for (int k = 0; k <= scan->parts; ++k) {
    if (scan->partBegin[k] != bounds[static_cast<size_t>(k)]) return false;
  }
  return true;
}

// The markers of each part, from the scan when it was made on these bounds,
// else counted side by side; part k then starts at its first marker, part 0
// at 0.
Parts findParts(const unsigned char* data, int64_t length, const std::vector<int64_t>& bounds,
                const DrawingScan* scan) {
  Parts p;
  p.count = static_cast<int>(bounds.size()) - 1;
  p.markers.assign(static_cast<size_t>(p.count), 0);
  std::vector<int64_t> firstMarker(static_cast<size_t>(p.count), -1);
  if (scanFits(scan, bounds)) {
    for (int k = 0; k < p.count; ++k) {
      p.markers[k] = scan->partMarkers[k];
      firstMarker[k] = scan->partFirstMarker[k];
    }
  } else {
    runWorkers(p.count, [&](int k) {
      p.markers[k] = countFaceMarkers(data, length, bounds[k], bounds[k + 1], &firstMarker[k]);
    });
  }
  p.start.assign(static_cast<size_t>(p.count) + 1, length);
  for (int k = p.count - 1; k >= 1; --k) {
    p.start[k] = firstMarker[k] >= 0 ? firstMarker[k] : p.start[k + 1];
  }
  p.start[0] = 0;
  for (int64_t m : p.markers) p.totalMarkers += m;
  return p;
}

void clearFaces(FaceTable* table, int64_t first, int64_t count) {
  for (double* a : {table->x, table->y, table->z}) {
    std::fill(a + 4 * first, a + 4 * (first + count), 0.0);
  }
}

// What the check of the parts in order found: where each part's faces
// belong, which parts must be walked once more, and the totals.
struct Check {
  std::vector<int64_t> placeAt;  // faces before part k in the one-thread order
  std::vector<bool> again;       // part k's faces are not yet where they belong
  int64_t entities = 0;
  int64_t faces = 0;
  bool unusual = false;  // a value out of range: left to the one-thread walk
};

// Checks the walked parts in order, walking again (counting only) a part
// whose first entity the one-thread walk would have started elsewhere.
Check checkParts(const unsigned char* data, int64_t length, Parts* p,
                 const std::vector<int64_t>& region, std::vector<Stretch>* walked) {
  Check c;
  c.placeAt.assign(static_cast<size_t>(p->count) + 1, 0);
  c.again.assign(static_cast<size_t>(p->count), false);
  for (int k = 0; k < p->count && !c.unusual; ++k) {
    Stretch& w = (*walked)[k];
    if (k > 0 && (*walked)[k - 1].end > p->start[k]) {
      p->start[k] = (*walked)[k - 1].end;
      c.again[k] = true;
      walkEntities(data, length, p->start[k], partStop(*p, k), INT64_MAX,
                   Placement{nullptr, 0, 0, true}, &w);
    }
    c.unusual = w.failed;
    c.entities += w.entities;
    c.faces += w.faces;
    c.placeAt[k + 1] = c.faces;
    if (w.full || c.placeAt[k] != region[k]) c.again[k] = true;
  }
  return c;
}

// Walks the parts that must be walked again into their right places, side
// by side, then clears what any part wrote in its region beyond the last
// face.
void placeAgain(const unsigned char* data, int64_t length, FaceTable* table, const Parts& p,
                const Check& c, const std::vector<Stretch>& walked,
                const std::vector<int64_t>& region, const std::vector<int64_t>& written) {
  std::vector<int> redo;
  for (int k = 0; k < p.count; ++k) {
    if (c.again[k]) redo.push_back(k);
  }
  runWorkers(
      static_cast<int>(redo.size()), [&](int j) {
        const int k = redo[j];
        Stretch s;
        walkEntities(data, length, p.start[k], partStop(p, k), INT64_MAX,
                     Placement{table, c.placeAt[k], walked[k].faces, false}, &s);
      });
  for (int k = 0; k < p.count; ++k) {
    const int64_t from = region[k] > c.faces ? region[k] : c.faces;
    if (region[k] + written[k] > from) clearFaces(table, from, region[k] + written[k] - from);
  }
}

}  // namespace

Status placeFacesInParts(const unsigned char* data, int64_t length, int64_t countedFaces,
                         FaceTable* table, int64_t capacity, const std::vector<int64_t>& bounds,
                         const DrawingScan* scan, int* faceCount) {
  Parts p = findParts(data, length, bounds, scan);
  Stretch sample;
  walkEntities(data, length, 0, INT64_MAX, 8, Placement{nullptr, 0, 0, true}, &sample);
  const int64_t perMarker = sample.entities > 0 && sample.faces == 2 * sample.entities ? 2 : 1;
  if (p.totalMarkers > countedFaces || perMarker * p.totalMarkers > capacity) {
    return parseOnOneThread(data, length, countedFaces, table, capacity, faceCount);
  }
  // Part k's faces go to the region [region[k], region[k + 1]) at first.
  std::vector<int64_t> region(static_cast<size_t>(p.count) + 1, 0);
  for (int k = 0; k < p.count; ++k) region[k + 1] = region[k] + perMarker * p.markers[k];
  std::vector<Stretch> walked(static_cast<size_t>(p.count));
  runWorkers(
      p.count, [&](int k) {
        walkEntities(data, length, p.start[k], partStop(p, k), INT64_MAX,
                     Placement{table, region[k], region[k + 1] - region[k], true}, &walked[k]);
      });
  // Faces written so far, each part's in its own region.
  std::vector<int64_t> written(static_cast<size_t>(p.count));
  for (int k = 0; k < p.count; ++k) written[k] = walked[k].stored;
  const Check c = checkParts(data, length, &p, region, &walked);
  if (c.unusual || c.entities > countedFaces || c.faces > capacity) {
    for (int k = 0; k < p.count; ++k) clearFaces(table, region[k], written[k]);
    return parseOnOneThread(data, length, countedFaces, table, capacity, faceCount);
  }
  if (c.faces == 0) return Status::kUnprocessable;
  placeAgain(data, length, table, p, c, walked, region, written);
  *faceCount = static_cast<int>(c.faces);
  return Status::kOk;
}
