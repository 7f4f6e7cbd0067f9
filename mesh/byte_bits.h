// Small byte and bit helpers shared by the reader's scanners.
#pragma once

#include <cstdint>

inline bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Index of the lowest set bit; bits must not be 0.
inline int lowestBit(uint64_t bits) {
  return __builtin_ctzll(bits);
}
