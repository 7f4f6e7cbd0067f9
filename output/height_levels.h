// The converted heights as the height images of engines and terrain tools
// take them: where the grid lies, which cells a face covers, and the 16-bit
// levels of the 16-bit PNG (export/) and of the RAW image (.r16) written
// here.
//
// Levels: level 0 is the lowest covered height (`base`), level 65535 the
// highest (`base + span`), and a covered height h is
//
//   round((h - base) / span x 65535), halves rounded up,
//
// so the highest covered cell is exactly 65535. A cell that no face covers
// is 0, the same level as the lowest covered height: only the GeoTIFF can
// tell them apart. When every covered height is the same (span 0), every
// covered cell is 65535. A covered cell whose faces all lie at or below 0
// holds the grid's 0.0 (the conversion keeps only positive heights), and
// that is the height it is mapped with.
//
// The RAW image (.r16): side x side levels, 16-bit little-endian, no header;
// rows from north to south (image order: the grid's last row first), each
// from west to east.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "output/byte_sink.h"

// The heights of a conversion and where they lie. Cell (row, col) is
// cells[row x stride + col]; row 0 is the southernmost, and its centre lies
// at (originX + (col + 0.5) x cellSize, originY + (row + 0.5) x cellSize).
struct HeightField {
  const double* cells = nullptr;
  const unsigned char* covered = nullptr;  // laid out as the cells: 1 where a face lies
  int64_t stride = 0;                      // cells from one row to the next
  int side = 0;                            // points per side of every image made of it
  double cellSize = 0.0;                   // drawing units per cell, in X and Y
  double originX = 0.0;
  double originY = 0.0;
};

// The field of app.grid as Save writes it: gridSideFor(heightGridMultiplier())
// points a side, as the bitmap and the terrain file hold, placed by
// app.cellSize, app.originX and app.originY. Returns kOk, or kRejected when
// there is no grid to write (*field then untouched).
Status currentHeightField(HeightField* field);

// The covered cells' heights over the field's side x side points.
struct CoveredHeights {
  int64_t count = 0;  // covered cells
  double min = 0.0;   // lowest and highest covered height; both 0 when none
  double max = 0.0;
};
CoveredHeights coveredHeights(const HeightField& field);

// The heights of levels 0 and 65535: base and base + span.
struct LevelScale {
  double base = 0.0;
  double span = 0.0;
};

// base = min, span = max - min.
LevelScale levelScaleOf(const CoveredHeights& heights);

// The level of covered height h (see the top of this file). Heights below
// base give 0 and above base + span 65535, so no value (NaN included) ever
// leaves the range.
uint16_t levelOf(double h, const LevelScale& scale);

// The byte order of the 16-bit levels: the RAW image's, or PNG's.
enum class LevelOrder : int {
  kLittleEndian = 0,
  kBigEndian = 1,
};

// Hands the field's image rows to `rows`, north to south, one put a row:
// 2 x side bytes, the levels from west to east in `order`, a covered cell's
// level and 0 where no face lies. Returns kOk, kRejected for a field
// without cells (nothing handed), kNoMemory when a row's buffer cannot be
// had, or kWriteFailed when `rows` refuses a row (no further row is handed).
Status writeLevelRows(const HeightField& field, const LevelScale& scale, LevelOrder order,
                      const ByteSink& rows);

// Bytes of the RAW image of a field of `side` points a side: 2 x side^2.
int64_t rawLevelsLength(int side);

// Puts the RAW image into `sink`, a row at a time: writeLevelRows
// little-endian, with its results.
Status writeRawLevels(const HeightField& field, const LevelScale& scale, const ByteSink& sink);
