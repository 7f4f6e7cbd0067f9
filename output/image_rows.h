// The pixel rows of the two images Save writes, one kernel each with forms
// for several instruction sets (core/processor_forms.h): the plain forms,
// a point at a time, in output/image_rows.cpp; the SSE2 forms, which divide
// two doubles at once, in output/image_rows_sse2.cpp. Every form does the
// same division, multiplications and clamp on each point, in the same order,
// so the bytes are the same.
#pragma once

#include "core/processor_forms.h"

// The greys of one bitmap row: trunc(cells[x] / cellSize x displayFactor)
// held to 0..255, three times over (blue, green, red) at row[3 x], for x
// from 0 to count - 1.
using GreyRow = void (*)(const double* cells, int count, double cellSize, double displayFactor,
                         unsigned char* row);
void greyRowPlain(const double* cells, int count, double cellSize, double displayFactor,
                  unsigned char* row);
void greyRowSse2(const double* cells, int count, double cellSize, double displayFactor,
                 unsigned char* row);
extern const FormTable<GreyRow> kGreyRowForms;

// The elevations of one terrain row: cells[x] / cellSize x factor x
// multiplier truncated and saturated to the int16 range (NaN as 0), as
// little-endian 16-bit values at at[2 x]; returns whether any passed 32767.
using ElevationRow = bool (*)(const double* cells, int count, double cellSize, int factor,
                              int multiplier, unsigned char* at);
bool elevationRowPlain(const double* cells, int count, double cellSize, int factor, int multiplier,
                       unsigned char* at);
bool elevationRowSse2(const double* cells, int count, double cellSize, int factor, int multiplier,
                      unsigned char* at);
extern const FormTable<ElevationRow> kElevationRowForms;

// The rows in the form chosen for this process.
void greyRow(const double* cells, int count, double cellSize, double displayFactor,
             unsigned char* row);
bool elevationRow(const double* cells, int count, double cellSize, int factor, int multiplier,
                  unsigned char* at);
