// The greyscale bitmap (.bmp) of the HeightGrid.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"

// Length of the bitmap file of a grid of multiplier n:
// (3 x side + side mod 4) x side + 54; 0 for a multiplier below 1. Save
// writes bitmapFileLength(heightGridMultiplier()) bytes, the size of the
// image buildBitmap built.
int64_t bitmapFileLength(int multiplier);

// Builds the 24-bit greyscale bitmap of app.grid in app.work, sized by the
// grid's own multiplier (heightGridMultiplier). Returns kOk, or kRejected when there
// is no grid or no room (app.work is then untouched).
Status buildBitmap();

// buildBitmap for the pixel rows [fromRow, toRow) only (the range held to
// the grid's rows), and the header when fromRow is 0, so that the image can
// go to the disk in parts while the rest is built.
Status buildBitmapRows(int fromRow, int toRow);

// Where pixel row `row` of the bitmap of multiplier n begins in the file.
int64_t bitmapRowOffset(int multiplier, int64_t row);

// Replaces the last three characters of the path with "bmp"; a last path
// component shorter than three characters gets ".bmp" appended instead, so
// the name never reaches into a folder's. Returns 0.
int renameToBmp(std::string* path);
