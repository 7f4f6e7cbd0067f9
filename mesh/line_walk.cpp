#include "mesh/line_walk.h"

#include <cstdint>

#include "mesh/byte_bits.h"
#include "mesh/scan_forms.h"

namespace {

// True when the line ending at the CR at i may matter to an entity: its last
// three bytes could be a corner group code (" 10", "\n10", ... "\n33"), or it
// could read 0 (a 0 after no digit, or trailing blanks). data[i - 3] must be
// readable.
bool mayMatter(const unsigned char* data, int64_t i) {
  const unsigned char units = data[i - 1];
  const unsigned char tens = data[i - 2];
  const unsigned char lead = data[i - 3];
  const bool corner = (lead == ' ' || lead == '\n') && static_cast<unsigned>(tens - '1') < 3 &&
                      static_cast<unsigned>(units - '0') < 4;
  const bool zero = (units == '0' && !isDigit(tens)) || units == ' ' || units == '\t';
  return corner || zero;
}

// The lines of the `n` bytes from `at` (at most 64), one byte at a time.
BlockLines linesOfBytes(const unsigned char* at, int64_t n) {
  BlockLines lines{0, 0};
  for (int64_t k = 0; k < n; ++k) {
    if (at[k] != '\r') continue;
    lines.crs |= uint64_t{1} << k;
    if (mayMatter(at, k)) lines.wanted |= uint64_t{1} << k;
  }
  return lines;
}

}  // namespace

BlockLines lineMaskPlain(const unsigned char* at) {
  return linesOfBytes(at, 64);
}

const FormTable<LineMask> kLineMaskForms = {{
    lineMaskPlain,
    ORVALIS_X86_FORM(lineMaskSse2),
    nullptr,
    nullptr,
    ORVALIS_X86_FORM(lineMaskAvx2),
    ORVALIS_X86_FORM(lineMaskAvx512),
}};

BlockLines blockLines(const unsigned char* data, int64_t base, int64_t length) {
  static const LineMask lineMask = chosenForm(kLineMaskForms);
  if (base + 64 <= length) return lineMask(data + base);
  return linesOfBytes(data + base, length - base);
}
