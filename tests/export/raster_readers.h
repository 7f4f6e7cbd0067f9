// The height images read back the way other programs read them: a PNG
// with libpng, any raster with GDAL (through its Python bindings, run by
// read_raster.py; the tests that need them skip themselves without).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What libpng reads from a PNG.
struct PngImage {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = -1;
  std::vector<uint16_t> levels;  // row by row
  std::vector<unsigned char> row;
};

struct PngSource {
  const std::string* bytes;
  size_t at;
};

inline void readFromString(png_structp png, png_bytep out, size_t n) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->bytes->size() - source->at) png_error(png, "the file ends early");
  std::memcpy(out, source->bytes->data() + source->at, n);
  source->at += n;
}

inline void readRows(png_structp png, png_infop info, PngImage* image) {
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->bitDepth = png_get_bit_depth(png, info);
  image->colourType = png_get_color_type(png, info);
  if (image->bitDepth != 16 || image->colourType != PNG_COLOR_TYPE_GRAY) return;
  image->row.resize(png_get_rowbytes(png, info));
  for (png_uint_32 y = 0; y < image->height; ++y) {
    png_read_row(png, image->row.data(), nullptr);
    for (png_uint_32 x = 0; x < image->width; ++x)
      image->levels.push_back(
          static_cast<uint16_t>(image->row[2 * x] << 8 | image->row[2 * x + 1]));
  }
  png_read_end(png, nullptr);
}

// False when libpng finds the file broken.
inline bool readPng(const std::string& bytes, PngImage* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource source = {&bytes, 0};
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, readFromString);
  readRows(png, info, image);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// What GDAL says of a raster (see read_raster.py), its pixels written to
// `pixels` when that is not empty; null when GDAL could not be run.
inline nlohmann::json gdalReads(const std::string& raster, const std::string& pixels = "") {
  const std::string command =
      std::string("/usr/bin/python3 ") + ORVALIS_READ_RASTER + " '" + raster + "' '" + pixels + "'";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return nullptr;
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int status = pclose(p);
  if (status != 0) return nullptr;
  return nlohmann::json::parse(out, nullptr, false);
}

inline bool gdalBindingsPresent() {
  return std::system("/usr/bin/python3 -c 'import osgeo.gdal' >/dev/null 2>&1") == 0;
}
