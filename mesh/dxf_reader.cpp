// The reader's front: the markers counted, the drawing cut for the
// threads, and the faces walked on one thread or in parts side by side.
#include "mesh/dxf_reader.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "core/thread_thresholds.h"
#include "core/worker_threads.h"
#include "mesh/entity_walk.h"
#include "mesh/face_placement.h"

namespace {

// Cuts at equal distances for the threads a drawing of `length` bytes is
// worth: none when one thread does.
std::vector<int64_t> equalCuts(int64_t length) {
  const WorkCut cut = cutWork(length, kReaderBytesPerThread);
  std::vector<int64_t> cuts;
  for (int k = 1; k < cut.parts; ++k) cuts.push_back(cut.begin(k));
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

// Where parseFaces cuts a drawing of `length` bytes: where the load's scan
// of this very text cut it, so that the parts' markers need no count of
// their own (the load cut the file into equal parts for as many threads, an
// LF-only file's twin into the same parts moved on by their LFs); else into
// equal parts.
std::vector<int64_t> readerCuts(int64_t length, const DrawingScan* scan) {
  if (length <= 0) return {};
  if (scan == nullptr || scan->parts < 2 || scan->partBegin[scan->parts] != length) {
    return equalCuts(length);
  }
  return std::vector<int64_t>(scan->partBegin + 1, scan->partBegin + scan->parts);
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
  runWorkers(parts, [&](int k) {
    int64_t first;
    counts[k] = countFaceMarkers(data, length, bounds[k], bounds[k + 1], &first);
  });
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
  return placeFacesInParts(data, length, countedFaces, table, capacity, partBounds(length, cuts),
                           scan, faceCount);
}

Status parseFaces(const unsigned char* data, int64_t length, int64_t countedFaces, FaceTable* table,
                  int* faceCount, const DrawingScan* scan) {
  return parseFacesInParts(data, length, countedFaces, table, faceCount, readerCuts(length, scan),
                           scan);
}
