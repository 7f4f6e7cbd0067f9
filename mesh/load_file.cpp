// Reading a dropped drawing into the WorkBuffer.
//
// The file is read in parts side by side, slice by slice, and each slice is
// looked at while it is still in the processor's cache: its LFs counted as
// long as no CR has turned up, and its face markers and POLYLINEs sought.
// A drawing that holds not a single CR is then made its CR LF twin
// (mesh/crlf_twin.h); everything after the load sees the twin only.
#include "mesh/load_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/system_io.h"
#include "core/thread_thresholds.h"
#include "core/worker_threads.h"
#include "mesh/crlf_twin.h"
#include "mesh/marker_search.h"
#include "mesh/scan_forms.h"

namespace {

// The file is read in slices small enough to be looked at for line ends
// while they are still in the processor's cache.
constexpr int64_t kReadSlice = int64_t{1} << 20;

// What the read learned of the line ends.
struct LineEnds {
  bool cr = false;        // a CR was seen; the LFs are then no longer counted
  int64_t lineFeeds = 0;  // LFs seen; all of them when no CR turned up
};

// Counts the LFs of data[0, n) into *ends until a CR turns up.
void countLineEnds(const unsigned char* data, int64_t n, LineEnds* ends) {
  static const LineFeedCount count = chosenForm(kLineFeedCountForms);
  if (!count(data, n, &ends->lineFeeds)) ends->cr = true;
}

// A load that failed with `status`, the errno of the failed call in `error`.
CommandResult failure(Status status, int error) {
  CommandResult r;
  r.status = status;
  r.error = error;
  return r;
}

// What the read of one part of the file learned.
struct PartScan {
  LineEnds ends;
  bool polyline = false;     // a POLYLINE that refuses the drawing
  int64_t markers = 0;       // face markers
  int64_t firstMarker = -1;  // the first of them
  int64_t lfMarkers = 0;     // face markers as an LF-only text holds them; only
                             // complete when the part holds no CR
  Status status = Status::kOk;
  int error = 0;  // errno of the read that failed, 0 when the file ended early
};

// The positions of part [lo, hi) whose matches the part's own read finds:
// a face marker's 7 bytes, and a POLYLINE's 8 with the two before it, must
// lie inside the part. The few positions at the part's edges are looked at
// once every part has been read.
int64_t markerScanEnd(int64_t lo, int64_t hi) {
  return hi - 6 > lo ? hi - 6 : lo;
}
int64_t polylineScanBegin(int64_t lo, int64_t hi) {
  const int64_t begin = lo == 0 ? 0 : lo + 2;
  return begin < hi ? begin : hi;
}
int64_t polylineScanEnd(int64_t lo, int64_t hi) {
  const int64_t begin = polylineScanBegin(lo, hi);
  return hi - 7 > begin ? hi - 7 : begin;
}

// Reads bytes [lo, hi) of `file` into the same places of `into`, slice by
// slice, and while each slice is still in the processor's cache counts its
// LFs (as long as no CR has turned up) and, with `scan`, looks in it for face
// markers and POLYLINE. kUnreadable in s->status, with the errno of the
// failed read in s->error, on an error or when the file ends early. The
// errno is taken here, on the thread that met it.
void readPart(SystemFile file, unsigned char* into, int64_t lo, int64_t hi, int64_t slice,
              bool scan, PartScan* s) {
  int64_t done = lo;
  int64_t markersTo = lo;
  int64_t polylineTo = polylineScanBegin(lo, hi);
  const int64_t markersEnd = markerScanEnd(lo, hi);
  const int64_t polylineEnd = polylineScanEnd(lo, hi);
  while (done < hi) {
    int64_t want = hi - done < slice ? hi - done : slice;
    int error = 0;
    const int64_t got = readFileAt(file, into + done, want, done, &error);
    if (got <= 0) {
      s->status = Status::kUnreadable;
      s->error = got < 0 ? error : 0;
      return;
    }
    if (!s->ends.cr) countLineEnds(into + done, got, &s->ends);
    done += got;
    if (!scan) continue;
    const int64_t markersUpTo = done - 6 < markersEnd ? done - 6 : markersEnd;
    if (markersUpTo > markersTo) {
      // A face marker ends in a CR: until the part shows one there is no
      // marker to count, and once it has there is no LF-only text to count
      // markers for.
      if (s->ends.cr) {
        int64_t first;
        s->markers += countFaceMarkers(into, done, markersTo, markersUpTo, &first);
        if (s->firstMarker < 0) s->firstMarker = first;
      } else {
        s->lfMarkers += countLineFeedFaceMarkers(into, done, markersTo, markersUpTo);
      }
      markersTo = markersUpTo;
    }
    const int64_t polylineUpTo = done - 7 < polylineEnd ? done - 7 : polylineEnd;
    if (polylineUpTo > polylineTo) {
      s->polyline = s->polyline || polylineStartsIn(into, done, polylineTo, polylineUpTo);
      polylineTo = polylineUpTo;
    }
  }
}

// What the reads of all parts learned together.
struct WholeRead {
  LineEnds ends;
  PartLineFeeds perPart;
  DrawingScan scan;
  // Face markers of part k as an LF-only text holds them: those of the
  // same part of its twin.
  int64_t lfMarkers[kMaxWorkerThreads] = {};
};

// Adds what the read of part k of `cut` over data[0, length) learned to
// *whole: its line ends and, with `scan`, its markers in both forms and its
// POLYLINEs, those at the part's edges looked for now.
void addPart(const unsigned char* data, int64_t length, const WorkCut& cut, int k,
             const PartScan& s, bool scan, WholeRead* whole) {
  const int64_t lo = cut.begin(k);
  const int64_t hi = cut.end(k);
  whole->ends.cr = whole->ends.cr || s.ends.cr;
  whole->ends.lineFeeds += s.ends.lineFeeds;
  whole->perPart.begin[k] = lo;
  whole->perPart.lineFeeds[k] = s.ends.lineFeeds;
  if (!scan) return;
  DrawingScan& found = whole->scan;
  int64_t first;
  found.polyline = found.polyline || s.polyline ||
                   polylineStartsIn(data, length, lo, polylineScanBegin(lo, hi)) ||
                   polylineStartsIn(data, length, polylineScanEnd(lo, hi), hi);
  const int64_t markers =
      s.markers + countFaceMarkers(data, length, markerScanEnd(lo, hi), hi, &first);
  found.faceMarkers += markers;
  found.partBegin[k] = lo;
  found.partMarkers[k] = markers;
  found.partFirstMarker[k] = s.firstMarker >= 0 ? s.firstMarker : first;
  whole->lfMarkers[k] =
      s.lfMarkers + countLineFeedFaceMarkers(data, length, markerScanEnd(lo, hi), hi);
}

// Reads the first `length` bytes of `file` into `into` in `parts` parts side by
// side, one thread each, so that the copying and the fresh pages it fills
// are shared among the cores. What the parts learned adds up to what one
// pass would: a CR anywhere, or else every LF; with `scan`, the face markers
// and whether a POLYLINE refuses the drawing, the edges of the parts looked
// at last. A failed read gives kUnreadable with the errno of the first part
// that met one.
CommandResult readWhole(SystemFile file, unsigned char* into, int64_t length, int parts,
                        int64_t slice, bool scan, WholeRead* whole) {
  const WorkCut cut{length, parts};
  std::vector<PartScan> partScans(static_cast<size_t>(parts));
  runParts(cut, [&](int k, int64_t begin, int64_t end) {
    readPart(file, into, begin, end, slice, scan, &partScans[static_cast<size_t>(k)]);
  });
  for (int k = 0; k < parts; ++k) {
    const PartScan& s = partScans[static_cast<size_t>(k)];
    if (s.status != Status::kOk) return failure(s.status, s.error);
    addPart(into, length, cut, k, s, scan, whole);
  }
  whole->perPart.parts = parts;
  whole->perPart.begin[parts] = length;
  whole->scan.parts = parts;
  whole->scan.partBegin[parts] = length;
  return CommandResult();
}

// The scan of an LF-only text's twin, data[0, length), from what the read of
// the text found: part k of the text, moved on by the LFs before it, is part
// k of the twin, and its markers as an LF-only text holds them are the
// twin's markers there (each marker moves on by the LFs before it, which
// keeps it inside the part). Only the first of each part is sought anew.
void scanTwin(const unsigned char* data, int64_t length, const WholeRead& whole,
              DrawingScan* scan) {
  const int parts = whole.perPart.parts;
  int64_t before = 0;  // LFs before part k
  scan->faceMarkers = 0;
  for (int k = 0; k < parts; ++k) {
    scan->partBegin[k] = whole.perPart.begin[k] + before;
    scan->partMarkers[k] = whole.lfMarkers[k];
    scan->partFirstMarker[k] =
        whole.lfMarkers[k] > 0 ? findFaceMarker(data, scan->partBegin[k], length) : -1;
    scan->faceMarkers += whole.lfMarkers[k];
    before += whole.perPart.lineFeeds[k];
  }
  scan->parts = parts;
  scan->partBegin[parts] = length;
}

// Buffer of max(length, kMinWorkBufferBytes) bytes whose bytes from
// `length` on are 0; the first `length` are left for the read to fill.
unsigned char* allocateForFile(int64_t length, int64_t bytes) {
  // Zero pages come untouched from the system, so a block with room beyond
  // the file is allocated zero-filled; one the file fills is not cleared.
  void* block = bytes > length ? allocateZeroed(static_cast<uint64_t>(bytes))
                               : allocateBlock(static_cast<uint64_t>(bytes));
  return static_cast<unsigned char*>(block);
}

// The open `file`, `fileLength` bytes, read into a fresh block of
// *bytes bytes and made its CR LF twin when it holds no CR and some LF;
// *length gets the loaded text's length. The block is released on failure.
CommandResult readIntoBlock(SystemFile file, int64_t fileLength, int parts, int64_t sliceBytes,
                            DrawingScan* scan, unsigned char** block, int64_t* bytes,
                            int64_t* length) {
  *bytes = fileLength > kMinWorkBufferBytes ? fileLength : kMinWorkBufferBytes;
  *block = allocateForFile(fileLength, *bytes);
  if (*block == nullptr) return failure(Status::kNoMemory, 0);
  if (parts == 0) parts = cutWork(fileLength, kReaderBytesPerThread).parts;
  WholeRead whole;
  CommandResult r = readWhole(file, *block, fileLength, parts, sliceBytes, scan != nullptr, &whole);
  *length = fileLength;
  // Only an LF-only text with LFs is turned into its twin.
  const bool twin = !whole.ends.cr && whole.ends.lineFeeds > 0;
  if (r.status == Status::kOk && twin) {
    r.status = makeCrLfTwin(whole.ends.lineFeeds, whole.perPart, block, bytes, length);
  }
  if (r.status != Status::kOk) {
    releaseBlock(*block);
    return r;
  }
  if (scan != nullptr) *scan = whole.scan;
  if (scan != nullptr && twin) scanTwin(*block, *length, whole, scan);
  return r;
}

}  // namespace

bool countLineFeedsPlain(const unsigned char* data, int64_t n, int64_t* lineFeeds) {
  int64_t count = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (data[i] == '\r') return false;
    count += data[i] == '\n';
  }
  *lineFeeds += count;
  return true;
}

const FormTable<LineFeedCount> kLineFeedCountForms = {{
    countLineFeedsPlain,
    ORVALIS_X86_FORM(countLineFeedsSse2),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
}};

CommandResult loadDxfFileInParts(const char* path, WorkBuffer* buffer, int64_t* length,
                                 DrawingScan* scan, int parts, int64_t sliceBytes) {
  CommandResult r = failure(Status::kUnreadable, 0);
  if (path != nullptr) r.path = path;
  if (parts < 0 || parts > kMaxWorkerThreads || sliceBytes < 1 || path == nullptr) return r;
  // Only a regular file opens: a folder named x.dxf or a named pipe is
  // refused (with no errno of its own) without waiting for a writer.
  SystemFile file;
  int64_t fileLength = 0;
  const int opened = openForReading(path, &file, &fileLength);
  if (opened != 0) {
    r.error = opened == EISDIR || opened == EINVAL ? 0 : opened;
    return r;
  }
  unsigned char* block = nullptr;
  int64_t bytes = 0;
  int64_t loaded = 0;
  const CommandResult read =
      readIntoBlock(file, fileLength, parts, sliceBytes, scan, &block, &bytes, &loaded);
  (void)closeFile(&file);  // read only: nothing to lose
  r.status = read.status;
  r.error = read.error;
  if (r.status != Status::kOk) return r;
  releaseWorkBuffer(buffer);
  buffer->bytes = block;
  buffer->size = bytes;
  *length = loaded;
  return r;
}

CommandResult loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length,
                          DrawingScan* scan) {
  return loadDxfFileInParts(path, buffer, length, scan, 0, kReadSlice);
}
