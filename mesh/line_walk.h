// Walking the lines of a drawing that may matter to an entity.
//
// A line may matter when its last three bytes before the CR could be a
// corner group code (" 10", "\n10", ... " 33", "\n33") or when it could read
// 0 (a 0 after no digit, or trailing blanks or tabs). The walk looks at 64
// bytes at a time (the line mask in the form chosen, mesh/scan_forms.h)
// and passes over every other line without looking at it one by one, while
// keeping count of all lines so that it knows whether each line it returns
// is odd-numbered.
#pragma once

#include <cstdint>

#include "mesh/byte_bits.h"

// The CRs among 64 bytes of the data, and those of them that end a line
// that may matter.
struct BlockLines {
  uint64_t crs;
  uint64_t wanted;
};

// Walks the lines that may matter, from a start position at least 3 bytes
// into the data, 64 bytes at a time, knowing for each whether it ends an
// odd-numbered line counted from the start. Lines that cannot matter are
// passed over without being looked at one by one.
struct LineWalk {
  const unsigned char* data;
  int64_t length;
  int64_t base;     // first byte of the current block
  uint64_t wanted;  // lines of interest in the block not yet returned
  uint64_t odd;     // CRs of the block that end odd-numbered lines
  bool carry;       // an odd number of CRs before the block
};

// The lines of the 64 bytes from `base`, fewer at the end of the data, as
// the chosen form of the line mask finds them; data[base - 3] must be
// readable.
BlockLines blockLines(const unsigned char* data, int64_t base, int64_t length);

// Bit k set when bits 0 to k of x hold an odd number of ones.
inline uint64_t prefixParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Moves the walk's block state to the 64 bytes from walk->base. Inline, so
// that a walk's state stays in registers.
inline void loadBlock(LineWalk* walk) {
  const BlockLines lines = blockLines(walk->data, walk->base, walk->length);
  const uint64_t parity = prefixParity(lines.crs) ^ (walk->carry ? ~uint64_t{0} : 0);
  walk->odd = lines.crs & parity;
  walk->wanted = lines.wanted;
  walk->carry = (parity >> 63) != 0;
}

// A walk over data[from, length): from must be at least 3, so that the three
// bytes before every CR lie inside the data.
inline LineWalk startLines(const unsigned char* data, int64_t length, int64_t from) {
  LineWalk walk{data, length, from, 0, 0, false};
  if (from < length) loadBlock(&walk);
  return walk;
}

// The CR ending the next line that may matter and whether that line is
// odd-numbered; false when there is none.
inline bool nextLine(LineWalk* walk, int64_t* cr, bool* odd) {
  while (walk->wanted == 0) {
    walk->base += 64;
    if (walk->base >= walk->length) return false;
    loadBlock(walk);
  }
  const int k = lowestBit(walk->wanted);
  walk->wanted &= walk->wanted - 1;
  *cr = walk->base + k;
  *odd = ((walk->odd >> k) & 1) != 0;
  return true;
}
