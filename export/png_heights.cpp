#include "export/png_heights.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

namespace {

// What libpng's callbacks reach: the sink and libpng's own state.
struct PngTarget {
  const ByteSink* sink;
  png_structp png;
};

void putToSink(png_structp png, png_bytep bytes, size_t n) {
  const ByteSink* sink = static_cast<PngTarget*>(png_get_io_ptr(png))->sink;
  if (!sink->put(sink->context, bytes, static_cast<int64_t>(n)))
    png_error(png, "the sink took no more");
}

// The sink takes every piece as it comes; there is nothing to flush.
void flushNothing(png_structp) {}

// libpng's errors end in a jump back to the step that called it (each step
// below sets its own target, and nothing with a destructor lives in
// between); its warnings (none for what is written here) are not shown.
void jumpBack(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

// The signature and the header; false when libpng failed.
bool startPng(png_infop info, PngTarget* target, png_uint_32 side) {
  png_structp png = target->png;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, target, putToSink, flushNothing);
  // zlib's fastest level with the Sub filter alone: on a smooth terrain of
  // N = 8 about five times faster than libpng's defaults (level 6, a
  // filter chosen per row), and smaller still, as each row's differences
  // from its west neighbour are small and alike; on a rough one a few per
  // cent larger.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, side, side, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

// One row of big-endian levels, as writeLevelRows hands it.
bool putRow(void* context, const unsigned char* bytes, int64_t) {
  png_structp png = static_cast<PngTarget*>(context)->png;
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_write_row(png, bytes);
  return true;
}

bool endPng(png_structp png) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Status writeHeightPng(const HeightField& field, const LevelScale& scale, const ByteSink& sink) {
  if (field.cells == nullptr || field.covered == nullptr || field.side < 1)
    return Status::kRejected;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpBack, ignoreWarning);
  if (png == nullptr) return Status::kNoMemory;
  png_infop info = png_create_info_struct(png);
  PngTarget target = {&sink, png};
  Status status = Status::kNoMemory;
  if (info != nullptr) {
    status = Status::kWriteFailed;
    if (startPng(info, &target, static_cast<png_uint_32>(field.side))) {
      const ByteSink rows = {putRow, &target};
      status = writeLevelRows(field, scale, LevelOrder::kBigEndian, rows);
    }
    if (status == Status::kOk && !endPng(png)) status = Status::kWriteFailed;
  }
  png_destroy_write_struct(&png, &info);
  return status;
}
