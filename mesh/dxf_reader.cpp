#include "mesh/dxf_reader.h"

#include <climits>
#include <cstdint>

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
    // Every corner pattern (" 10\r" or "\n10\r" and so on) is three bytes and
    // a CR; they lie after the marker's CR, hence inside the data.
    const unsigned char lead = data[cr - 3];
    const unsigned char tensByte = data[cr - 2];
    const unsigned char unitsByte = data[cr - 1];
    const unsigned tens = static_cast<unsigned>(tensByte) - '1';
    const unsigned units = static_cast<unsigned>(unitsByte) - '0';
    if ((lead == ' ' || lead == '\n') && tens < 3 && units < 4) {
      const int k = static_cast<int>(units * 3 + tens);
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
    } else if (codeLine && (unitsByte == '0' || unitsByte == ' ' || unitsByte == '\t')) {
      const int64_t start = zeroLineStart(data, cr);
      if (start >= 0) {
        e->end = start;
        return;
      }
    }
  }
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

}  // namespace

int64_t countFaces(const unsigned char* data, int64_t length) {
  int64_t count = 0;
  for (int64_t p = findFaceMarker(data, 0, length); p >= 0;
       p = findFaceMarker(data, p + 1, length)) {
    ++count;
  }
  return count;
}

int parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
               int* faceCount) {
  // faceCount is an int: a count whose doubling would not fit refuses the
  // file rather than wrapping.
  if (table == nullptr || countedFaces < 0 || countedFaces > INT_MAX / 2) return kUnprocessable;
  int64_t capacity = table->capacity < 2 * countedFaces ? table->capacity : 2 * countedFaces;
  if (table->x == nullptr || table->y == nullptr || table->z == nullptr) capacity = 0;
  int64_t faces = 0;
  int64_t from = 0;
  EntityLines lines;
  for (int64_t entity = 0; entity < countedFaces; ++entity) {
    int64_t m = findFaceMarker(data, from, length);
    if (m < 0) break;  // fewer markers reachable than counted: keep what was read
    scanEntity(data, length, m, &lines);
    // After an entity read by the layout's search, the next marker is sought
    // just past its last group-code line, as the search itself would.
    from = lines.followsLayout ? lines.searched[kCornerCodes - 1] + 1 : lines.end;
    int64_t at[kCornerCodes];
    int corners = cornerPositions(lines, at);
    if (corners == 0) continue;
    double v[kCornerCodes];  // corner c at v[3c], v[3c + 1], v[3c + 2]
    for (int k = 0; k < corners * 3; ++k) {
      if (parseNumber(data, length, at[k], &v[k]) != kOk) return kUnprocessable;
    }
    if (corners == 3) {
      for (int k = 9; k < kCornerCodes; ++k) v[k] = v[k - 3];
    }
    const bool split = v[9] != v[6] || v[10] != v[7] || v[11] != v[8];
    if (faces + (split ? 2 : 1) > capacity) break;
    const int64_t e = 4 * faces;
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
    faces += split ? 2 : 1;
  }
  if (faces == 0) return kUnprocessable;
  *faceCount = static_cast<int>(faces);
  return kOk;
}
