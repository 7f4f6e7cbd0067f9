// What the command tests of the app and of orvalis-convert expect of Save
// and of the captions, worked out by hand from the file layouts and texts.
#pragma once

#include <cstddef>
#include <string>

// Bytes of the saved files for a grid of side N x 256 + 1: bitmap rows of 3
// bytes a point plus side mod 4 pad bytes, terrain heights of 2 bytes a
// point; each file has a 54-byte header.
inline size_t bitmapBytes(size_t n) {
  size_t side = n * 256 + 1;
  return (3 * side + side % 4) * side + 54;
}
inline size_t terrainBytes(size_t n) {
  size_t side = n * 256 + 1;
  return 2 * side * side + 54;
}

// A caption format with its one %d or %s replaced by `value`.
inline std::string filled(const char* format, const std::string& value) {
  std::string text = format;
  return text.replace(text.find('%'), 2, value);
}
