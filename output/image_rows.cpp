#include "output/image_rows.h"

#include <cstdint>

#include "core/bmp_header.h"

namespace {

// trunc(v) held to 0..255, clamped in floating point first so that huge,
// infinite or NaN values never reach the conversion.
unsigned char greyOf(double v) {
  if (v >= 256.0) return 255;
  if (v > 0.0) return static_cast<unsigned char>(static_cast<int>(v));
  return 0;
}

// trunc(v) saturated to the int16 range, clamped in floating point so that
// huge or infinite values never reach an out-of-range conversion; NaN
// (a height of 0 over a cellSize of 0) is stored as 0. *overflow is set when
// the value passes 32767.
int elevationOf(double v, bool* overflow) {
  if (v >= 32768.0) {
    *overflow = true;
    return 32767;
  }
  if (v > -32769.0) return static_cast<int>(v);
  if (v <= -32769.0) return -32768;
  return 0;
}

}  // namespace

void greyRowPlain(const double* cells, int count, double cellSize, double displayFactor,
                  unsigned char* row) {
  for (int x = 0; x < count; ++x) {
    const unsigned char g = greyOf(cells[x] / cellSize * displayFactor);
    row[3 * x] = g;
    row[3 * x + 1] = g;
    row[3 * x + 2] = g;
  }
}

bool elevationRowPlain(const double* cells, int count, double cellSize, int factor, int multiplier,
                       unsigned char* at) {
  bool over = false;
  for (int x = 0; x < count; ++x) {
    const double v = cells[x] / cellSize * factor * multiplier;
    putLittleEndian16(at + 2 * x, static_cast<uint32_t>(elevationOf(v, &over)));
  }
  return over;
}

const FormTable<GreyRow> kGreyRowForms = {{
    greyRowPlain,
    ORVALIS_X86_FORM(greyRowSse2),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
}};

const FormTable<ElevationRow> kElevationRowForms = {{
    elevationRowPlain,
    ORVALIS_X86_FORM(elevationRowSse2),
    nullptr,
    nullptr,
    nullptr,
    nullptr,
}};

void greyRow(const double* cells, int count, double cellSize, double displayFactor,
             unsigned char* row) {
  static const GreyRow form = chosenForm(kGreyRowForms);
  form(cells, count, cellSize, displayFactor, row);
}

bool elevationRow(const double* cells, int count, double cellSize, int factor, int multiplier,
                  unsigned char* at) {
  static const ElevationRow form = chosenForm(kElevationRowForms);
  return form(cells, count, cellSize, factor, multiplier, at);
}
