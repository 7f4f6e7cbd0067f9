// Little-endian integers in a byte buffer, and the 54-byte header of an
// uncompressed 24-bit BMP file, shared by every writer of file images.
//
// BMP header, all numbers little-endian:
//
//   offset  size  field                   value
//   0       2     signature               'B' 'M'
//   2       4     file size               as given (0 is allowed)
//   6       4     reserved                0
//   10      4     offset of the pixels    54
//   14      4     information header      40
//   18      4     width                   as given
//   22      4     height                  as given (positive: rows bottom-up)
//   26      2     planes                  1
//   28      2     bits per pixel          24
//   30      4     compression             0 (none)
//   34      20    image size, both resolutions, colours used, important
//                 colours: all 0
//   54            the pixel rows, blue green red, each row padded to a
//                 multiple of four bytes
#pragma once

#include <cstdint>

// The low 16 or 32 bits of value at `at`, low byte first. Inline: the
// terrain writer stores every elevation through it.
inline void putLittleEndian16(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline void putLittleEndian32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

constexpr int kBmpHeaderBytes = 54;

// Writes all 54 header bytes at `at` (every field not listed above as given
// is set to its fixed value, the rest to 0).
void putBmpHeader(unsigned char* at, uint32_t width, uint32_t height, uint32_t fileSize);
