/*
 * Fills the 54-byte header of an uncompressed 24-bit BMP, zeroing all of it first so every field
 * not set here reads 0.
 */
#include "core/bmp_header.h"

#include <cstring>

void putBmpHeader(unsigned char* at, uint32_t width, uint32_t height, uint32_t fileSize) {
  std::memset(at, 0, kBmpHeaderBytes);
  at[0] = 'B';
  at[1] = 'M';
  putLittleEndian32(at + 2, fileSize);
  putLittleEndian32(at + 10, kBmpHeaderBytes);
  putLittleEndian32(at + 14, 40);
  putLittleEndian32(at + 18, width);
  putLittleEndian32(at + 22, height);
  putLittleEndian16(at + 26, 1);
  putLittleEndian16(at + 28, 24);
}
