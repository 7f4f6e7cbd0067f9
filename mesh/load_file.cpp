// Reading a dropped drawing into the WorkBuffer.
//
// A drawing that holds not a single CR is read as its CR LF twin: the bytes
// are read as they stand, the LFs counted slice by slice as they come in,
// and the buffer then expanded in place from its end so that every LF
// becomes CR LF. Everything after the load sees the twin only.
#include "mesh/load_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/system_io.h"
#include "core/worker_threads.h"
#include "mesh/marker_search.h"

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The file is read in slices small enough to be looked at for line ends
// while they are still in the processor's cache.
constexpr int64_t kReadSlice = int64_t{1} << 20;

// What the read learned of the line ends.
struct LineEnds {
  bool cr = false;        // a CR was seen; the LFs are then no longer counted
  int64_t lineFeeds = 0;  // LFs seen; all of them when no CR turned up
};

// The parts a drawing was read in, and the LFs each holds (all of them when
// the drawing holds no CR).
struct PartLineFeeds {
  int parts = 0;
  int64_t begin[kMaxWorkerThreads + 1] = {};
  int64_t lineFeeds[kMaxWorkerThreads] = {};
};

// Counts the LFs of data[0, n) into *ends until a CR turns up.
void countLineEnds(const unsigned char* data, int64_t n, LineEnds* ends) {
  int64_t i = 0;
#if defined(__SSE2__)
  // Each byte lane counts its LFs downwards from 0 for at most 255 blocks;
  // the lanes are then summed.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (n - i >= 16) {
    const int64_t blocks = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
    __m128i lanes = _mm_setzero_si128();
    __m128i crs = _mm_setzero_si128();
    for (int64_t b = 0; b < blocks; ++b, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
      crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
    }
    if (_mm_movemask_epi8(crs) != 0) {
      ends->cr = true;
      return;
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    ends->lineFeeds += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  for (; i < n; ++i) {
    if (data[i] == '\r') {
      ends->cr = true;
      return;
    }
    ends->lineFeeds += data[i] == '\n';
  }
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
// markers and POLYLINE. kUnreadable in s->status on an error or when the file
// ends early.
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
      return;
    }
    if (!s->ends.cr) countLineEnds(into + done, got, &s->ends);
    done += got;
    if (!scan) continue;
    const int64_t markersUpTo = done - 6 < markersEnd ? done - 6 : markersEnd;
    if (markersUpTo > markersTo) {
      int64_t first;
      s->markers += countFaceMarkers(into, done, markersTo, markersUpTo, &first);
      if (s->firstMarker < 0) s->firstMarker = first;
      if (!s->ends.cr) s->lfMarkers += countLineFeedFaceMarkers(into, done, markersTo, markersUpTo);
      markersTo = markersUpTo;
    }
    const int64_t polylineUpTo = done - 7 < polylineEnd ? done - 7 : polylineEnd;
    if (polylineUpTo > polylineTo) {
      s->polyline = s->polyline || polylineStartsIn(into, done, polylineTo, polylineUpTo);
      polylineTo = polylineUpTo;
    }
  }
}

// Reads the first `length` bytes of `file` into `into` in `parts` parts side by
// side, one thread each, so that the copying and the fresh pages it fills
// are shared among the cores. What the parts learned adds up to what one
// pass would: a CR anywhere, or else every LF; with `scan`, the face markers
// and whether a POLYLINE refuses the drawing, the edges of the parts looked
// at last. The markers are those of the text as the load leaves it: for an
// LF-only text, those of its CR LF twin.
Status readWhole(SystemFile file, unsigned char* into, int64_t length, int parts, int64_t slice,
                 DrawingScan* scan, LineEnds* ends, PartLineFeeds* perPart) {
  std::vector<PartScan> partScans(static_cast<size_t>(parts));
  runWorkers(
      parts,
      [&](int k) {
        readPart(file, into, partStart(length, parts, k), partStart(length, parts, k + 1), slice,
                 scan != nullptr, &partScans[static_cast<size_t>(k)]);
      },
      [] {});
  DrawingScan found;
  int64_t lfMarkers = 0;
  for (int k = 0; k < parts; ++k) {
    const PartScan& s = partScans[static_cast<size_t>(k)];
    if (s.status != Status::kOk) return s.status;
    ends->cr = ends->cr || s.ends.cr;
    ends->lineFeeds += s.ends.lineFeeds;
    perPart->begin[k] = partStart(length, parts, k);
    perPart->lineFeeds[k] = s.ends.lineFeeds;
    if (scan == nullptr) continue;
    const int64_t lo = partStart(length, parts, k);
    const int64_t hi = partStart(length, parts, k + 1);
    int64_t first;
    found.polyline = found.polyline || s.polyline ||
                     polylineStartsIn(into, length, lo, polylineScanBegin(lo, hi)) ||
                     polylineStartsIn(into, length, polylineScanEnd(lo, hi), hi);
    const int64_t markers =
        s.markers + countFaceMarkers(into, length, markerScanEnd(lo, hi), hi, &first);
    found.faceMarkers += markers;
    found.partBegin[k] = lo;
    found.partMarkers[k] = markers;
    found.partFirstMarker[k] = s.firstMarker >= 0 ? s.firstMarker : first;
    lfMarkers += s.lfMarkers + countLineFeedFaceMarkers(into, length, markerScanEnd(lo, hi), hi);
  }
  perPart->parts = parts;
  perPart->begin[parts] = length;
  found.parts = parts;
  found.partBegin[parts] = length;
  // Only an LF-only text with LFs is turned into its twin.
  // Its markers then stand elsewhere, so the parts' own are of no use.
  if (!ends->cr && ends->lineFeeds > 0) {
    found.faceMarkers = lfMarkers;
    found.parts = 0;
  }
  if (scan != nullptr) *scan = found;
  return Status::kOk;
}

// ---------------------------------------------------------------------------
// The CR LF twin of an LF-only drawing.

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVALIS_HAS_SSSE3_PATH 1
// How 8 bytes expand: for each mask of the LFs among them (bit k for byte
// k), the shuffle that spreads the bytes over the top 8 + LFs of 16 (0x80
// clears a lane), the CRs to put in front of the LFs, and the width.
struct Expansion {
  unsigned char shuffle[256][16];
  unsigned char cr[256][16];
  unsigned char width[256];
};

constexpr Expansion makeExpansion() {
  Expansion e{};
  for (int m = 0; m < 256; ++m) {
    int width = 8;
    for (int k = 0; k < 8; ++k) width += (m >> k) & 1;
    e.width[m] = static_cast<unsigned char>(width);
    int at = 16 - width;
    for (int p = 0; p < at; ++p) e.shuffle[m][p] = 0x80;
    for (int k = 0; k < 8; ++k) {
      if ((m >> k) & 1) {
        e.shuffle[m][at] = 0x80;
        e.cr[m][at] = '\r';
        ++at;
      }
      e.shuffle[m][at++] = static_cast<unsigned char>(k);
    }
  }
  return e;
}

constexpr Expansion kExpansion = makeExpansion();

// Moves 8 bytes at a time from below *in (down to `from`) to below *out,
// from the end, while the gap between them is 16 bytes or more: each 16-byte
// store then lands at or above the bytes still to be read.
[[gnu::target("ssse3")]] void expandBlocks(unsigned char* data, int64_t from, int64_t* in,
                                           int64_t* out) {
  int64_t i = *in;
  int64_t o = *out;
  const __m128i lf = _mm_set1_epi8('\n');
  while (i - 8 >= from && o - i >= 16) {
    i -= 8;
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + i));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))) & 0xFF;
    const __m128i shuffle =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kExpansion.shuffle[m]));
    const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kExpansion.cr[m]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + o - 16),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), cr));
    o -= kExpansion.width[m];
  }
  *in = i;
  *out = o;
}
#endif

// Expands data[from, end) in place so that it ends at data[outEnd]: every LF
// becomes CR LF, from the end backwards, so that no byte is overwritten
// before it has been moved. The expanded bytes must start at or after
// `from`.
void expandInPlace(unsigned char* data, int64_t from, int64_t end, int64_t outEnd) {
  int64_t in = end;
  int64_t out = outEnd;
#if defined(ORVALIS_HAS_SSSE3_PATH)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) expandBlocks(data, from, &in, &out);
#endif
  // Once the gap closes, every byte before it stands where it belongs.
  while (in > from && out > in) {
    const unsigned char c = data[--in];
    data[--out] = c;
    if (c == '\n') data[--out] = '\r';
  }
}

// Expands the n bytes from `source` into `out`, which lies elsewhere.
void expandCopy(const unsigned char* source, int64_t n, unsigned char* out) {
  for (int64_t i = 0; i < n; ++i) {
    if (source[i] == '\n') *out++ = '\r';
    *out++ = source[i];
  }
}

// Turns the LF-only text data[0, length), read in the given parts, into
// its CR LF twin in place, every part on a thread of its own. Part k's
// twin starts L bytes further on, L the LFs before it, over the first L
// bytes of part k itself (or all of it), which are copied aside first;
// part k then expands the rest of itself in place from its end and its
// first bytes from their copy, touching nothing another part still reads.
// One thread expands it all when the copies find no room.
void expandLineFeeds(unsigned char* data, int64_t length, int64_t lineFeeds,
                     const PartLineFeeds& p) {
  const int parts = p.parts;
  int64_t before[kMaxWorkerThreads + 1] = {};  // LFs before part k
  int64_t head[kMaxWorkerThreads] = {};        // bytes of part k copied aside
  int64_t copied[kMaxWorkerThreads + 1] = {};  // where part k's copy starts
  for (int k = 0; k < parts; ++k) {
    before[k + 1] = before[k] + p.lineFeeds[k];
    const int64_t size = p.begin[k + 1] - p.begin[k];
    head[k] = before[k] < size ? before[k] : size;
    copied[k + 1] = copied[k] + head[k];
  }
  unsigned char* heads = nullptr;
  if (parts > 1 && before[parts] == lineFeeds && p.begin[parts] == length) {
    heads = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(copied[parts]) + 1));
  }
  if (heads == nullptr) {
    expandInPlace(data, 0, length, length + lineFeeds);
    return;
  }
  for (int k = 0; k < parts; ++k) std::memcpy(heads + copied[k], data + p.begin[k], head[k]);
  runWorkers(
      parts,
      [&](int k) {
        const int64_t lo = p.begin[k];
        const int64_t hi = p.begin[k + 1];
        expandInPlace(data, lo + head[k], hi, hi + before[k + 1]);
        expandCopy(heads + copied[k], head[k], data + lo + before[k]);
      },
      [] {});
  std::free(heads);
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

// Makes the buffer hold the CR LF twin of its `*length` bytes when they
// hold no CR and at least one LF, growing it when the twin needs more room;
// the bytes beyond the twin stay 0. kNoMemory when the room cannot be had,
// the buffer then unchanged.
Status readAsCrLfTwin(const LineEnds& ends, const PartLineFeeds& perPart, unsigned char** block,
                      int64_t* bytes, int64_t* length) {
  const int64_t n = *length;
  const int64_t lineFeeds = ends.lineFeeds;
  if (ends.cr || lineFeeds == 0) return Status::kOk;
  const int64_t twin = n + lineFeeds;  // at most twice a file's size
  if (twin > *bytes) {
    // Every byte of the grown part lies inside the twin and is written.
    void* grown = resizeBlock(*block, static_cast<uint64_t>(twin));
    if (grown == nullptr) return Status::kNoMemory;
    *block = static_cast<unsigned char*>(grown);
    *bytes = twin;
  }
  expandLineFeeds(*block, n, lineFeeds, perPart);
  *length = twin;
  return Status::kOk;
}

}  // namespace

Status loadDxfFileInParts(const char* path, WorkBuffer* buffer, int64_t* length, DrawingScan* scan,
                          int parts, int64_t sliceBytes) {
  if (parts < 0 || parts > kMaxWorkerThreads || sliceBytes < 1) return Status::kUnreadable;
  if (path == nullptr) return Status::kUnreadable;
  // Only a regular file opens: a folder named x.dxf or a named pipe is
  // refused without waiting for a writer.
  SystemFile file;
  int64_t fileLength = 0;
  const int opened = openForReading(path, &file, &fileLength);
  if (opened != 0) {
    errno = opened == EISDIR || opened == EINVAL ? 0 : opened;
    return Status::kUnreadable;
  }
  int64_t bytes = fileLength > kMinWorkBufferBytes ? fileLength : kMinWorkBufferBytes;
  unsigned char* block = allocateForFile(fileLength, bytes);
  if (block == nullptr) {
    (void)closeFile(&file);  // read only: nothing to lose
    return Status::kNoMemory;
  }
  LineEnds ends;
  PartLineFeeds perPart;
  if (parts == 0) parts = workersFor(fileLength, kReaderBytesPerThread);
  Status status = readWhole(file, block, fileLength, parts, sliceBytes, scan, &ends, &perPart);
  (void)closeFile(&file);  // read only: nothing to lose
  if (status == Status::kOk) status = readAsCrLfTwin(ends, perPart, &block, &bytes, &fileLength);
  if (status != Status::kOk) {
    releaseBlock(block);
    return status;
  }
  releaseWorkBuffer(buffer);
  buffer->bytes = block;
  buffer->size = bytes;
  *length = fileLength;
  return Status::kOk;
}

Status loadDxfFile(const char* path, WorkBuffer* buffer, int64_t* length, DrawingScan* scan) {
  return loadDxfFileInParts(path, buffer, length, scan, 0, kReadSlice);
}
