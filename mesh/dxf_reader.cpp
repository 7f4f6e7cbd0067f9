#include "mesh/dxf_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "core/worker_threads.h"
#include "mesh/line_walk.h"

namespace {

// The twelve corner group codes in the order the layout requires them:
// index k is code (k % 3 + 1) * 10 + k / 3, stored in slot k / 3 of the X, Y
// or Z array (k % 3).
constexpr int kCornerCodes = 12;

// Start of the line ending at the CR `cr` when it reads 0, blanks around it
// allowed; else -1. Lines start after a CR, and every line examined here
// lies after the marker's CR.
int64_t zeroLineStart(const unsigned char* data, int64_t cr) {
  int64_t p = cr - 1;
  while (data[p] == ' ' || data[p] == '\t') --p;
  if (data[p] != '0') return -1;
  for (--p; data[p] != '\r'; --p) {
    if (data[p] != ' ' && data[p] != '\t' && data[p] != '\n') return -1;
  }
  return p + 1;
}

// What one pass over an entity's lines learns. Positions are those at which
// parseNumber reads each corner value: the LF ending its group-code line.
struct EntityLines {
  int64_t searched[kCornerCodes];  // found by the layout's forward search
  int64_t own[kCornerCodes];       // first group-code line of each code, -1 if absent
  bool followsLayout = false;      // the corner codes stand in the layout's order
  int64_t end = 0;                 // start of the 0 line that ends the entity, or length
};

// True when the group-code line ending at the CR `cr` has a value line
// after it: a code cut off by the end of the file, or followed by nothing
// but the LF of its own line end, is absent.
bool hasValueLine(const unsigned char* data, int64_t length, int64_t cr) {
  return cr + 2 < length || (cr + 1 < length && data[cr + 1] != '\n');
}

// The corner code (0 to 11, in the layout's order) whose pattern, " 10\r"
// or "\n10\r" and so on, ends at the CR `cr`, or -1. Every such pattern
// lies after the marker's CR, hence inside the data.
int cornerAt(const unsigned char* data, int64_t cr) {
  const unsigned char lead = data[cr - 3];
  const unsigned tens = static_cast<unsigned>(data[cr - 2]) - '1';
  const unsigned units = static_cast<unsigned>(data[cr - 1]) - '0';
  if ((lead != ' ' && lead != '\n') || tens >= 3 || units >= 4) return -1;
  return static_cast<int>(units * 3 + tens);
}

// Walks the lines of the entity whose marker stands at m, taking them in turn
// as group-code line and value line, up to a group-code line reading 0 or the
// end of the data. Alongside, it runs the layout's search for the twelve
// codes over every line. When the group-code lines hold the twelve codes in
// order, the search has found all twelve no later than those lines (each
// search starts no later than the line it would stop at), so the walk ends
// there.
void scanEntity(const unsigned char* data, int64_t length, int64_t m, EntityLines* e) {
  for (int64_t& at : e->searched) at = -1;
  for (int64_t& at : e->own) at = -1;
  e->followsLayout = false;
  e->end = length;
  int sought = 0;    // next code of the layout's search
  int64_t from = m;  // where that search starts
  int inOrder = 0;   // codes found in order among the group-code lines
  // Lines are counted from the one after the marker's CR, so group-code
  // lines are the odd-numbered ones.
  LineWalk walk = startLines(data, length, m + 7);
  int64_t cr = 0;
  bool codeLine = false;
  // Lines that are neither corner codes nor read 0 change nothing below.
  while (nextLine(&walk, &cr, &codeLine)) {
    const int k = cornerAt(data, cr);
    if (k >= 0) {
      if (k == sought && cr - 3 >= from) {
        e->searched[sought++] = cr + 1;
        from = cr + 1;
      }
      if (codeLine && hasValueLine(data, length, cr)) {
        if (e->own[k] < 0) e->own[k] = cr + 1;
        if (k == inOrder) ++inOrder;
      }
      if (inOrder == kCornerCodes && sought == kCornerCodes) {
        e->followsLayout = true;
        return;
      }
    } else if (codeLine && (data[cr - 1] == '0' || data[cr - 1] == ' ' || data[cr - 1] == '\t')) {
      const int64_t start = zeroLineStart(data, cr);
      if (start >= 0) {
        e->end = start;
        return;
      }
    }
  }
}

// The entity at m when it is laid out as almost every entity is: among the
// lines that may matter, the twelve corner codes come first, in the
// layout's order, each on a group-code line with a value line after it,
// with nothing between them but value lines that could read 0. scanEntity
// then finds each code by the layout's search on that very line and stops
// after the twelfth, so this fills `e` as it would, with far less to do per
// line. False for any other entity, which scanEntity then walks.
bool scanLaidOutEntity(const unsigned char* data, int64_t length, int64_t m, EntityLines* e) {
  LineWalk walk = startLines(data, length, m + 7);
  int64_t from = m;
  int64_t cr = 0;
  bool codeLine = false;
  for (int k = 0; k < kCornerCodes;) {
    if (!nextLine(&walk, &cr, &codeLine)) return false;
    const int corner = cornerAt(data, cr);
    if (corner >= 0) {
      if (corner != k || !codeLine || cr - 3 < from || !hasValueLine(data, length, cr)) {
        return false;
      }
      e->searched[k] = cr + 1;
      e->own[k] = cr + 1;
      from = cr + 1;
      ++k;
    } else if (codeLine) {
      return false;  // a group-code line that may read 0
    }
  }
  e->followsLayout = true;
  e->end = length;
  return true;
}

// The positions of the corner values an entity gives, and how many corners
// (3 or 4); 0 when it gives no face.
int cornerPositions(const EntityLines& e, int64_t* at) {
  const int64_t* source = e.followsLayout ? e.searched : e.own;
  for (int k = 0; k < 9; ++k) {
    if (source[k] < 0) return 0;
    at[k] = source[k];
  }
  int fourth = (source[9] >= 0) + (source[10] >= 0) + (source[11] >= 0);
  if (fourth == 0) return 3;
  if (fourth != 3) return 0;
  for (int k = 9; k < kCornerCodes; ++k) at[k] = source[k];
  return 4;
}

void storeCorner(FaceTable* table, int64_t element, const double* p) {
  table->x[element] = p[0];
  table->y[element] = p[1];
  table->z[element] = p[2];
}

// ---------------------------------------------------------------------------
// The walk over one stretch of the drawing, and the drawing cut into parts
// walked side by side.

// Where a stretch's faces go: from face `first` of the table, at most `room`
// of them. When one does not fit, the walk stops there (as the one-thread
// reader stops at the table's end) or, with keepCounting, goes on counting
// faces without storing any more. A table of nullptr with room 0 only counts.
struct Placement {
  FaceTable* table;
  int64_t first;
  int64_t room;
  bool keepCounting;
};

// What the walk over one stretch did.
struct Stretch {
  int64_t entities = 0;  // markers taken, one turn of the walk each
  int64_t faces = 0;     // faces those entities give
  int64_t stored = 0;    // faces written to the table
  int64_t end = 0;       // where the search for the next marker starts
  bool failed = false;   // a value used lies beyond the range of a double
  bool full = false;     // a face did not fit the room
};

// The entity walk from `from`: each entity whose marker is found before
// `stop`, at most maxEntities of them.
void walkEntities(const unsigned char* data, int64_t length, int64_t from, int64_t stop,
                  int64_t maxEntities, const Placement& place, Stretch* out) {
  // The walk keeps its tally to itself and hands it over at the end: the
  // Stretches of parts walked side by side share cache lines.
  Stretch tally;
  Stretch* s = &tally;
  EntityLines lines;
  ValueMemo memo;
  clearValueMemo(&memo);
  while (s->entities < maxEntities) {
    const int64_t m = findFaceMarker(data, from, length);
    if (m < 0 || m >= stop) break;  // no marker reachable: keep what was read
    if (!scanLaidOutEntity(data, length, m, &lines)) scanEntity(data, length, m, &lines);
    ++s->entities;
    // After an entity read by the layout's search, the next marker is sought
    // just past its last group-code line, as the search itself would.
    from = lines.followsLayout ? lines.searched[kCornerCodes - 1] + 1 : lines.end;
    int64_t at[kCornerCodes];
    int corners = cornerPositions(lines, at);
    if (corners == 0) continue;
    double v[kCornerCodes];  // corner c at v[3c], v[3c + 1], v[3c + 2]
    bool readable = memoNumbers(&memo, data, length, at, 9, v) == Status::kOk;
    for (int k = 9; k < corners * 3 && readable; ++k) {
      // A fourth corner mostly repeats the third, text and all.
      if (sameNumberText(data, length, at[k], at[k - 3])) {
        v[k] = v[k - 3];
      } else {
        readable = memoNumber(&memo, data, length, at[k], &v[k]) == Status::kOk;
      }
    }
    if (!readable) {
      s->failed = true;
      s->end = from;
      *out = tally;
      return;
    }
    if (corners == 3) {
      for (int k = 9; k < kCornerCodes; ++k) v[k] = v[k - 3];
    }
    const bool split = v[9] != v[6] || v[10] != v[7] || v[11] != v[8];
    const int64_t n = split ? 2 : 1;
    if (!s->full && s->faces + n > place.room) {
      s->full = true;
      if (!place.keepCounting) break;
    }
    if (!s->full) {
      const int64_t e = 4 * (place.first + s->faces);
      storeCorner(place.table, e, v);
      storeCorner(place.table, e + 1, v + 3);
      storeCorner(place.table, e + 2, v + 6);
      storeCorner(place.table, e + 3, v + 6);
      if (split) {
        // The second triangle lies across the diagonal P0-P2 from the first.
        storeCorner(place.table, e + 4, v);
        storeCorner(place.table, e + 5, v + 6);
        storeCorner(place.table, e + 6, v + 9);
        storeCorner(place.table, e + 7, v + 9);
      }
      s->stored += n;
    }
    s->faces += n;
  }
  s->end = from;
  *out = tally;
}

// Cuts at equal distances for the threads a drawing of `length` bytes is
// worth: none when one thread does.
std::vector<int64_t> equalCuts(int64_t length) {
  const int workers = workersFor(length, kReaderBytesPerThread);
  std::vector<int64_t> cuts;
  for (int k = 1; k < workers; ++k) cuts.push_back(partStart(length, workers, k));
  return cuts;
}

// Part k of a drawing cut at `cuts` (ascending): [bounds[k], bounds[k + 1]).
std::vector<int64_t> partBounds(int64_t length, const std::vector<int64_t>& cuts) {
  std::vector<int64_t> bounds = {0};
  for (int64_t cut : cuts)
    bounds.push_back(cut < bounds.back() ? bounds.back() : cut > length ? length : cut);
  bounds.push_back(length);
  return bounds;
}

Status parseOnOneThread(const unsigned char* data, int64_t length, int64_t countedFaces,
                        FaceTable* table, int64_t capacity, int* faceCount) {
  Stretch s;
  walkEntities(data, length, 0, INT64_MAX, countedFaces, Placement{table, 0, capacity, false}, &s);
  if (s.failed || s.faces == 0) return Status::kUnprocessable;
  *faceCount = static_cast<int>(s.faces);
  return Status::kOk;
}

void clearFaces(FaceTable* table, int64_t first, int64_t count) {
  for (double* a : {table->x, table->y, table->z}) {
    std::fill(a + 4 * first, a + 4 * (first + count), 0.0);
  }
}

// True when the load's scan was made on exactly these part bounds.
bool scanFits(const DrawingScan* scan, const std::vector<int64_t>& bounds) {
  if (scan == nullptr || scan->parts + 1 != static_cast<int>(bounds.size())) return false;
  for (int k = 0; k <= scan->parts; ++k) {
    if (scan->partBegin[k] != bounds[static_cast<size_t>(k)]) return false;
  }
  return true;
}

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
Status parseInParts(const unsigned char* data, int64_t length, int64_t countedFaces,
                    FaceTable* table, int64_t capacity, const std::vector<int64_t>& bounds,
                    const DrawingScan* scan, int* faceCount) {
  const int parts = static_cast<int>(bounds.size()) - 1;
  std::vector<int64_t> markers(static_cast<size_t>(parts));
  std::vector<int64_t> firstMarker(static_cast<size_t>(parts));
  if (scanFits(scan, bounds)) {
    // The load counted them already, on the same cuts.
    for (int k = 0; k < parts; ++k) {
      markers[k] = scan->partMarkers[k];
      firstMarker[k] = scan->partFirstMarker[k];
    }
  } else {
    runWorkers(
        parts,
        [&](int k) {
          markers[k] = countFaceMarkers(data, length, bounds[k], bounds[k + 1], &firstMarker[k]);
        },
        [] {});
  }
  // Part k walks the entities whose markers lie in [start[k], start[k + 1]),
  // starting at the first marker at or after its bound; part 0 starts at 0.
  std::vector<int64_t> start(static_cast<size_t>(parts) + 1, length);
  for (int k = parts - 1; k >= 1; --k)
    start[k] = firstMarker[k] >= 0 ? firstMarker[k] : start[k + 1];
  start[0] = 0;
  int64_t totalMarkers = 0;
  for (int64_t m : markers) totalMarkers += m;

  Stretch sample;
  walkEntities(data, length, 0, INT64_MAX, 8, Placement{nullptr, 0, 0, true}, &sample);
  const int64_t perMarker = sample.entities > 0 && sample.faces == 2 * sample.entities ? 2 : 1;
  if (totalMarkers > countedFaces || perMarker * totalMarkers > capacity) {
    return parseOnOneThread(data, length, countedFaces, table, capacity, faceCount);
  }
  std::vector<int64_t> region(static_cast<size_t>(parts) + 1, 0);
  for (int k = 0; k < parts; ++k) region[k + 1] = region[k] + perMarker * markers[k];

  std::vector<Stretch> walked(static_cast<size_t>(parts));
  auto stopOf = [&](int k) { return k + 1 == parts ? INT64_MAX : start[k + 1]; };
  runWorkers(
      parts,
      [&](int k) {
        walkEntities(data, length, start[k], stopOf(k), INT64_MAX,
                     Placement{table, region[k], region[k + 1] - region[k], true}, &walked[k]);
      },
      [] {});

  // Faces written so far, each part's in its own region.
  std::vector<int64_t> written(static_cast<size_t>(parts));
  for (int k = 0; k < parts; ++k) written[k] = walked[k].stored;
  std::vector<bool> again(static_cast<size_t>(parts), false);
  int64_t entities = 0;
  int64_t faces = 0;
  std::vector<int64_t> placeAt(static_cast<size_t>(parts) + 1, 0);
  bool unusual = false;
  for (int k = 0; k < parts && !unusual; ++k) {
    if (k > 0 && walked[k - 1].end > start[k]) {
      start[k] = walked[k - 1].end;
      again[k] = true;
      walkEntities(data, length, start[k], stopOf(k), INT64_MAX, Placement{nullptr, 0, 0, true},
                   &walked[k]);
    }
    unusual = walked[k].failed;
    entities += walked[k].entities;
    faces += walked[k].faces;
    placeAt[k + 1] = faces;
    if (walked[k].full || placeAt[k] != region[k]) again[k] = true;
  }
  if (unusual || entities > countedFaces || faces > capacity) {
    for (int k = 0; k < parts; ++k) clearFaces(table, region[k], written[k]);
    return parseOnOneThread(data, length, countedFaces, table, capacity, faceCount);
  }
  if (faces == 0) return Status::kUnprocessable;

  std::vector<int> redo;
  for (int k = 0; k < parts; ++k) {
    if (again[k]) redo.push_back(k);
  }
  runWorkers(
      static_cast<int>(redo.size()),
      [&](int j) {
        const int k = redo[j];
        Stretch s;
        walkEntities(data, length, start[k], stopOf(k), INT64_MAX,
                     Placement{table, placeAt[k], walked[k].faces, false}, &s);
      },
      [] {});
  // What a part wrote in its region beyond the last face is no face now.
  for (int k = 0; k < parts; ++k) {
    const int64_t from = region[k] > faces ? region[k] : faces;
    if (region[k] + written[k] > from) clearFaces(table, from, region[k] + written[k] - from);
  }
  *faceCount = static_cast<int>(faces);
  return Status::kOk;
}

// Validates the arguments and sets the room the table gives; false when
// parseFaces must refuse.
bool tableRoom(const FaceTable* table, int64_t countedFaces, int64_t* capacity) {
  // faceCount is an int: a count whose doubling would not fit refuses the
  // file rather than wrapping.
  if (table == nullptr || countedFaces < 0 || countedFaces > INT_MAX / 2) return false;
  *capacity = table->capacity < 2 * countedFaces ? table->capacity : 2 * countedFaces;
  if (table->x == nullptr || table->y == nullptr || table->z == nullptr) *capacity = 0;
  return true;
}

}  // namespace

int64_t countFacesInParts(const unsigned char* data, int64_t length,
                          const std::vector<int64_t>& cuts) {
  const std::vector<int64_t> bounds = partBounds(length, cuts);
  const int parts = static_cast<int>(bounds.size()) - 1;
  std::vector<int64_t> counts(static_cast<size_t>(parts));
  runWorkers(
      parts,
      [&](int k) {
        int64_t first;
        counts[k] = countFaceMarkers(data, length, bounds[k], bounds[k + 1], &first);
      },
      [] {});
  int64_t count = 0;
  for (int64_t c : counts) count += c;
  return count;
}

int64_t countFaces(const unsigned char* data, int64_t length) {
  if (data == nullptr || length <= 0) return 0;
  return countFacesInParts(data, length, equalCuts(length));
}

Status parseFacesInParts(const unsigned char* data, int64_t length, int64_t countedFaces,
                         FaceTable* table, int* faceCount, const std::vector<int64_t>& cuts,
                         const DrawingScan* scan) {
  int64_t capacity = 0;
  if (!tableRoom(table, countedFaces, &capacity)) return Status::kUnprocessable;
  if (cuts.empty() || data == nullptr || length <= 0 || capacity == 0) {
    return parseOnOneThread(data, length, countedFaces, table, capacity, faceCount);
  }
  return parseInParts(data, length, countedFaces, table, capacity, partBounds(length, cuts), scan,
                      faceCount);
}

Status parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
                  int* faceCount, const DrawingScan* scan) {
  return parseFacesInParts(data, length, countedFaces, table, faceCount,
                           length > 0 ? equalCuts(length) : std::vector<int64_t>(), scan);
}
