// The 16-bit greyscale PNG of the heights, made with libpng.
//
// Layout, as libpng writes it:
//
//   8 bytes   the PNG signature
//   IHDR      width and height side, bit depth 16, colour type 0 (grey),
//             compression 0, filter 0, interlace 0 (none)
//   IDAT ...  the rows, zlib-compressed (level 1), each a filter byte
//             (1, Sub) and side 16-bit levels, most significant byte
//             first (PNG's order)
//   IEND
//
// No other chunk (no time, no gamma), so the same heights always give the
// same file. Rows from north to south (the grid's last row first), each
// from west to east; the levels of output/height_levels.h: the highest
// covered height 65535, the lowest 0, a cell under no face 0.
#pragma once

#include "core/status.h"
#include "output/byte_sink.h"
#include "output/height_levels.h"

// Puts the PNG of the field into `sink`, a piece at a time as libpng
// compresses it. Returns kOk, kRejected for a field without cells (nothing
// put), kNoMemory when libpng's state or a row's buffer cannot be had, or
// kWriteFailed when the sink refuses a piece or libpng fails (what was put
// until then is not a whole file).
Status writeHeightPng(const HeightField& field, const LevelScale& scale, const ByteSink& sink);
