// A prepared search for a pair of equal-length byte patterns, and the loop
// that finds its matches block by block. Shared by the search
// (mesh/marker_search.cpp) and the forms of its 64-byte look
// (mesh/scan_forms.h), each of which runs the loop with its own look.
#pragma once

#include <cstdint>
#include <cstring>

#include "mesh/byte_bits.h"

// A pair of equal-length patterns with some of their bytes chosen as
// filters: positions where both patterns hold bytes that are rare in a
// drawing's text cut the candidates to a few, and a byte the two share
// costs one comparison instead of two.
struct SearchPlan {
  const unsigned char* first = nullptr;
  const unsigned char* second = nullptr;
  int64_t size = 0;
  int filters = 0;
  int offset[3] = {0, 0, 0};
  unsigned char a[3] = {0, 0, 0};
  unsigned char b[3] = {0, 0, 0};
  // Patterns of 4 to 8 bytes are compared as two 4-byte words, the first
  // and the last four bytes (overlapping below 8).
  bool words = false;
  uint32_t firstWords[2] = {0, 0};
  uint32_t secondWords[2] = {0, 0};
};

// The plan for `first` and `second` (NUL-terminated); a `second` of another
// length than `first` is not sought.
SearchPlan makeSearchPlan(const char* first, const char* second);

inline uint32_t loadWord32(const unsigned char* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// True when either pattern stands whole at `at`.
inline bool matchesAt(const SearchPlan& plan, const unsigned char* at) {
  if (plan.words) {
    const uint32_t head = loadWord32(at);
    const uint32_t tail = loadWord32(at + plan.size - 4);
    return (head == plan.firstWords[0] && tail == plan.firstWords[1]) ||
           (head == plan.secondWords[0] && tail == plan.secondWords[1]);
  }
  const size_t n = static_cast<size_t>(plan.size);
  return std::memcmp(at, plan.first, n) == 0 || std::memcmp(at, plan.second, n) == 0;
}

// The matches among whole 64-byte blocks from p on, while p + 63 <= last,
// the candidates of each block found by Look: each match counted into
// *count, the first kept in *first when *count was 0; with stopAtFirst the
// loop ends at the first. Returns the position after the last block looked
// at. Each form runs a loop of its own, so that its look is made inside the
// loop rather than called once a block.
template <uint64_t (*Look)(const SearchPlan&, const unsigned char*)>
[[gnu::always_inline]] inline int64_t matchBlocks(const SearchPlan& plan, const unsigned char* data,
                                                  int64_t p, int64_t last, bool stopAtFirst,
                                                  int64_t* count, int64_t* first) {
  for (; p + 63 <= last; p += 64) {
    for (uint64_t bits = Look(plan, data + p); bits != 0; bits &= bits - 1) {
      const int64_t q = p + lowestBit(bits);
      if (!matchesAt(plan, data + q)) continue;
      if (*count == 0) *first = q;
      ++*count;
      if (stopAtFirst) return p + 64;
    }
  }
  return p;
}
