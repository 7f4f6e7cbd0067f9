#include "export/geotiff_heights.h"

#include <fcntl.h>
#include <geotiff/geo_normalize.h>
#include <geotiff/geotiffio.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "core/app_state.h"
#include "output/world_file.h"

namespace {

constexpr float kNoData = std::numeric_limits<float>::lowest();
// kNoData in the shortest text that reads back as exactly that value.
constexpr char kNoDataText[] = "-3.4028234663852886e+38";

// The smallest magnitude that rounds to an infinite float: halfway between
// the largest float and the next power of two.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// h rounded to the nearest float, without a conversion out of range.
float floatOf(double h) {
  if (h >= kFloatOverflow) return std::numeric_limits<float>::infinity();
  if (h <= -kFloatOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(h);
}

// The file libtiff writes, in memory: it seeks back to fill in offsets, so
// a sink that only appends cannot take it as it comes.
struct MemoryFile {
  ByteBlock block;
  int64_t position = 0;
};

MemoryFile* memoryFile(thandle_t handle) {
  return static_cast<MemoryFile*>(static_cast<void*>(handle));
}

tmsize_t readMemory(thandle_t handle, void* bytes, tmsize_t n) {
  MemoryFile* f = memoryFile(handle);
  const int64_t left = f->position < f->block.size ? f->block.size - f->position : 0;
  const int64_t count = n < left ? n : left;
  if (count > 0) std::memcpy(bytes, f->block.bytes + f->position, static_cast<size_t>(count));
  f->position += count;
  return count;
}

tmsize_t writeMemory(thandle_t handle, void* bytes, tmsize_t n) {
  MemoryFile* f = memoryFile(handle);
  static const unsigned char zeros[4096] = {};
  while (f->block.size < f->position) {  // a seek past the end: the gap reads 0
    const int64_t gap = f->position - f->block.size;
    if (!appendToBlock(&f->block, zeros, gap < 4096 ? gap : 4096)) return -1;
  }
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  const int64_t over = f->block.size - f->position < n ? f->block.size - f->position : n;
  if (over > 0) std::memcpy(f->block.bytes + f->position, from, static_cast<size_t>(over));
  if (!appendToBlock(&f->block, from + over, n - over)) return -1;
  f->position += n;
  return n;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* f = memoryFile(handle);
  const int64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->block.size : 0;
  const int64_t to = base + static_cast<int64_t>(offset);
  if (to < 0) return static_cast<toff_t>(-1);
  f->position = to;
  return static_cast<toff_t>(to);
}

toff_t sizeOfMemory(thandle_t handle) {
  return static_cast<toff_t>(memoryFile(handle)->block.size);
}

int closeMemory(thandle_t) {
  return 0;
}
int mapNothing(thandle_t, void**, toff_t*) {
  return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff knows the GeoTIFF tags once libgeotiff has registered them, but
// not GDAL's no-data tag: it is added to every file libtiff opens by a tag
// extender, which libtiff holds for the whole process. Set up once; the
// extender before it is called in turn.
TIFFExtendProc extenderBefore = nullptr;

void addNoDataTag(TIFF* tif) {
  static const TIFFFieldInfo noData[] = {{TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1,
                                          0, const_cast<char*>("GDALNoDataValue")}};
  TIFFMergeFieldInfo(tif, noData, 1);
  if (extenderBefore != nullptr) extenderBefore(tif);
}

void registerTags() {
  static std::once_flag once;
  std::call_once(once, [] {
    XTIFFInitialize();
    extenderBefore = TIFFSetTagExtender(addNoDataTag);
  });
}

// Every tag but the pixels; false when libtiff or libgeotiff refuses one.
bool writeTags(TIFF* tif, const HeightField& field, int epsg, EpsgKind kind) {
  const uint32_t side = static_cast<uint32_t>(field.side);
  const uint32_t rowBytes = 4 * side;
  const uint32_t rowsPerStrip = rowBytes >= 65536 ? 1 : 65536 / rowBytes;
  // The world file's centre of the upper-left pixel, and the corner a
  // reader takes from it.
  const double cellSize = field.cellSize;
  const PixelCentre centre = upperLeftCentre(cellSize, field.originX, field.originY, field.side);
  double scale[3] = {cellSize, cellSize, 0.0};
  double tiepoint[6] = {0.0, 0.0, 0.0, centre.x - 0.5 * cellSize, centre.y + 0.5 * cellSize, 0.0};
  bool done = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side) == 1 &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side) == 1 &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32) == 1 &&
              TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) == 1 &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1 &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) == 1 &&
              TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT) == 1 &&
              // zlib's fastest level: at N = 8 about half the time of its
              // default for a file about a tenth larger.
              TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1) == 1 &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) == 1 &&
              TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale) == 1 &&
              TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tiepoint) == 1 &&
              TIFFSetField(tif, TIFFTAG_GDAL_NODATA, kNoDataText) == 1;
  if (!done || kind == EpsgKind::kUnknown) return done;
  GTIF* keys = GTIFNew(tif);
  if (keys == nullptr) return false;
  const bool projected = kind == EpsgKind::kProjected;
  done = GTIFKeySet(keys, GTModelTypeGeoKey, TYPE_SHORT, 1,
                    projected ? ModelTypeProjected : ModelTypeGeographic) == 1 &&
         GTIFKeySet(keys, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea) == 1 &&
         GTIFKeySet(keys, projected ? ProjectedCSTypeGeoKey : GeographicTypeGeoKey, TYPE_SHORT, 1,
                    epsg) == 1 &&
         GTIFWriteKeys(keys) == 1;
  GTIFFree(keys);
  return done;
}

// The rows, north to south, through `row` (side floats).
bool writePixels(TIFF* tif, const HeightField& field, float* row) {
  for (int r = 0; r < field.side; ++r) {
    const int64_t gridRow = field.side - 1 - static_cast<int64_t>(r);
    const double* cells = field.cells + gridRow * field.stride;
    const unsigned char* covered = field.covered + gridRow * field.stride;
    for (int col = 0; col < field.side; ++col)
      row[col] = covered[col] != 0 ? floatOf(cells[col]) : kNoData;
    if (TIFFWriteScanline(tif, row, static_cast<uint32_t>(r), 0) != 1) return false;
  }
  return true;
}

// The coordinate system database prints a line of its own on standard
// error for a code it lacks ("crs not found"), twice; the callers refuse
// such a code in their own words, so standard error goes to /dev/null
// while a code is looked up. Returns the descriptor to restore, or -1 when
// standard error could not be moved (it is then left as it was). Only the
// thread that runs the commands writes standard error, and the lookups run
// on it.
int quietStandardError() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool moved = saved >= 0 && nothing >= 0 && dup2(nothing, STDERR_FILENO) >= 0;
  if (nothing >= 0) (void)close(nothing);
  if (!moved && saved >= 0) (void)close(saved);
  return moved ? saved : -1;
}

void restoreStandardError(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  (void)dup2(saved, STDERR_FILENO);
  (void)close(saved);
}

}  // namespace

EpsgKind epsgKindOf(int code) {
  if (code < 1 || code > 65535 || code == 32767) return EpsgKind::kUnknown;
  char* name = nullptr;
  short a = 0, b = 0, c = 0;
  EpsgKind kind = EpsgKind::kUnknown;
  const int saved = quietStandardError();
  if (GTIFGetPCSInfo(code, &name, &a, &b, &c) != 0) {
    kind = EpsgKind::kProjected;
  } else if (GTIFGetGCSInfo(code, &name, &a, &b, &c) != 0) {
    kind = EpsgKind::kGeographic;
  }
  restoreStandardError(saved);
  if (name != nullptr) GTIFFreeMemory(name);
  return kind;
}

Status writeHeightGeoTiff(const HeightField& field, const GeoTiffOptions& options,
                          const ByteSink& sink) {
  if (field.cells == nullptr || field.covered == nullptr || field.side < 1)
    return Status::kRejected;
  const EpsgKind kind = options.epsg == 0 ? EpsgKind::kUnknown : epsgKindOf(options.epsg);
  if (options.epsg != 0 && kind == EpsgKind::kUnknown) return Status::kUnprocessable;
  float* row = static_cast<float*>(allocateBlock(static_cast<uint64_t>(field.side) * 4));
  if (row == nullptr) return Status::kNoMemory;
  registerTags();
  // Offsets in a classic TIFF are 32-bit; past 2 GiB of pixels, BigTIFF.
  const bool big = 4 * static_cast<int64_t>(field.side) * field.side > (int64_t{1} << 31);
  MemoryFile file;
  TIFF* tif = XTIFFClientOpen("heights.tif", big ? "wl8" : "wl", &file, readMemory, writeMemory,
                              seekMemory, closeMemory, sizeOfMemory, mapNothing, unmapNothing);
  Status status = Status::kNoMemory;
  if (tif != nullptr) {
    bool done = writeTags(tif, field, options.epsg, kind) && writePixels(tif, field, row);
    done = TIFFFlush(tif) == 1 && done;
    XTIFFClose(tif);
    status = done ? Status::kOk : Status::kWriteFailed;
  }
  if (status == Status::kOk && !sink.put(sink.context, file.block.bytes, file.block.size))
    status = Status::kWriteFailed;
  releaseBlock(row);
  releaseByteBlock(&file.block);
  return status;
}
