// The vector forms of the 64-byte looks against the plain byte-by-byte form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "mesh/line_walk.h"
#include "mesh/marker_search.h"

namespace {

// Blocks of bytes a drawing is made of, with the pieces the looks filter by
// coming often: line ends, blanks, tabs, digits, the markers' letters.
std::vector<unsigned char> randomBytes(std::mt19937_64& random, size_t size) {
  static const char alphabet[] = " \r\n\t0123459.-eDFACEdfacePOLYINEpolyineW";
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = alphabet[random() % (sizeof alphabet - 1)];
  // Now and then a whole pattern, so that matches are among the candidates.
  static const char* const pieces[] = {"3DFACE\r", "3dface\r", "3DFACE\n", "POLYLINE",
                                       "polyline", " 10\r",    "\n33\r",   " 0\t\r"};
  for (int k = 0; k < 4; ++k) {
    const char* piece = pieces[random() % 8];
    const size_t at = random() % (size - 8);
    std::memcpy(bytes.data() + at, piece, std::strlen(piece));
  }
  return bytes;
}

TEST(ScanForms, EveryFormFindsTheLinesTheBytesShow) {
  ASSERT_GE(lineMaskForms(), 1);
  std::mt19937_64 random(64);
  for (int block = 0; block < 20000; ++block) {
    const std::vector<unsigned char> bytes = randomBytes(random, 3 + 64);
    const unsigned char* at = bytes.data() + 3;
    const BlockLines plain = blockLinesByForm(0, at);
    for (int form = 1; form < lineMaskForms(); ++form) {
      const BlockLines lines = blockLinesByForm(form, at);
      ASSERT_EQ(plain.crs, lines.crs) << "form " << form << ", block " << block;
      ASSERT_EQ(plain.wanted, lines.wanted) << "form " << form << ", block " << block;
    }
  }
}

TEST(ScanForms, EveryFormFindsTheSameCandidatesAndEveryMatchAmongThem) {
  ASSERT_GE(searchMaskForms(), 1);
  const char* const patterns[][2] = {
      {"3DFACE\r", "3dface\r"}, {"3DFACE\n", "3dface\n"}, {"POLYLINE", "polyline"}};
  std::mt19937_64 random(65);
  for (int block = 0; block < 20000; ++block) {
    const std::vector<unsigned char> bytes = randomBytes(random, 64 + 8);
    for (const auto& p : patterns) {
      const uint64_t plain = searchCandidatesByForm(0, p[0], p[1], bytes.data());
      for (int k = 0; k < 64; ++k) {
        const size_t n = std::strlen(p[0]);
        const bool match = std::memcmp(bytes.data() + k, p[0], n) == 0 ||
                           std::memcmp(bytes.data() + k, p[1], n) == 0;
        if (match) {
          ASSERT_NE(0u, plain >> k & 1) << p[0] << " at " << k;
        }
      }
      for (int form = 1; form < searchMaskForms(); ++form) {
        ASSERT_EQ(plain, searchCandidatesByForm(form, p[0], p[1], bytes.data()))
            << p[0] << ", form " << form << ", block " << block;
      }
    }
  }
}

}  // namespace
