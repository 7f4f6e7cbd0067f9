// Reading the entities of a drawing: finding each entity's corner values
// (by the layout's forward search, or by its own group-code/value pairs)
// and storing its faces.
#include "mesh/entity_walk.h"

#include <cstdint>

#include "mesh/line_walk.h"
#include "mesh/marker_search.h"
#include "mesh/value_memo.h"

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

// The values at an entity's corner positions into v, corner c at v[3c],
// v[3c + 1], v[3c + 2]; a three-cornered entity's fourth corner is its
// third. False when a value lies beyond the range of a double.
bool readCorners(ValueMemo* memo, const unsigned char* data, int64_t length, const int64_t* at,
                 int corners, double* v) {
  if (memoNumbers(memo, data, length, at, 9, v) != Status::kOk) return false;
  for (int k = 9; k < corners * 3; ++k) {
    // A fourth corner mostly repeats the third, text and all.
    if (sameNumberText(data, length, at[k], at[k - 3])) {
      v[k] = v[k - 3];
    } else if (memoNumber(memo, data, length, at[k], &v[k]) != Status::kOk) {
      return false;
    }
  }
  if (corners == 3) {
    for (int k = 9; k < kCornerCodes; ++k) v[k] = v[k - 3];
  }
  return true;
}

// The entity's triangle, or its two when it is split, as faces `face` on.
void storeFaces(FaceTable* table, int64_t face, const double* v, bool split) {
  const int64_t e = 4 * face;
  storeCorner(table, e, v);
  storeCorner(table, e + 1, v + 3);
  storeCorner(table, e + 2, v + 6);
  storeCorner(table, e + 3, v + 6);
  if (split) {
    // The second triangle lies across the diagonal P0-P2 from the first.
    storeCorner(table, e + 4, v);
    storeCorner(table, e + 5, v + 6);
    storeCorner(table, e + 6, v + 9);
    storeCorner(table, e + 7, v + 9);
  }
}

}  // namespace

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
    if (!readCorners(&memo, data, length, at, corners, v)) {
      s->failed = true;
      s->end = from;
      *out = tally;
      return;
    }
    const bool split = v[9] != v[6] || v[10] != v[7] || v[11] != v[8];
    const int64_t n = split ? 2 : 1;
    if (!s->full && s->faces + n > place.room) {
      s->full = true;
      if (!place.keepCounting) break;
    }
    if (!s->full) {
      storeFaces(place.table, place.first + s->faces, v, split);
      s->stored += n;
    }
    s->faces += n;
  }
  s->end = from;
  *out = tally;
}

Status parseOnOneThread(const unsigned char* data, int64_t length, int64_t countedFaces,
                        FaceTable* table, int64_t capacity, int* faceCount) {
  Stretch s;
  walkEntities(data, length, 0, INT64_MAX, countedFaces, Placement{table, 0, capacity, false}, &s);
  if (s.failed || s.faces == 0) return Status::kUnprocessable;
  *faceCount = static_cast<int>(s.faces);
  return Status::kOk;
}
