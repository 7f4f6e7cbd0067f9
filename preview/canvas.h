// The 516 x 257 preview: plan view (left), separator, and elevation view or
// height view (right). 24 bits per pixel, blue-green-red, rows bottom-up:
// pixel (x, y) is at byte y * 1548 + 3 * x, row 0 the bottom line.
#pragma once

#include <cstdint>

#include "core/bmp_header.h"
#include "core/status.h"

constexpr int kCanvasWidth = 516;
constexpr int kCanvasHeight = 257;
constexpr int kCanvasRowBytes = 1548;
constexpr int kCanvasBytes = 397836;

struct PreviewCanvas {
  unsigned char pixels[kCanvasBytes];
};

extern PreviewCanvas previewCanvas;

// Clears the canvas to the background, draws the black separator and,
// unless clearOnly is 1, the plan and elevation wireframes of every face;
// then requests a repaint. With a scale that cannot map (cellSize not a
// finite number above 0, or gridMultiplier below 1) both views stay empty.
// Each line is clipped to its view before it is stepped, exactly, so a
// vertex however far away costs nothing for its invisible part; a line with
// a view position that overflows to infinity (or is NaN) is not drawn.
// Returns 0.
int redrawWireframes(int clearOnly);

// A line between two plan-view pixels into the left view; the end with the
// larger major coordinate is not set, except for a zero-length line.
// Returns 0.
int drawPlanLine(int x0, int y0, int x1, int y1);

// A line between two elevation-view pixels (view columns 0 to 256) into the
// right view, stepped as in plan; a zero-length line sets its pixel too.
// Returns 0.
int drawElevationLine(int x0, int z0, int x1, int z1);

// Fills the right view with the colour-coded heights of the grid, every
// point the grid's own multiplier (heightGridMultiplier) picks, whatever
// gridMultiplier says now; or with the background when blank is 1, when
// there is no grid, or when cellSize is not a finite number above 0. Then
// requests a repaint. Returns 0.
int drawHeightView(int blank);

// Bytes of a 24-bit BMP file of the canvas: a 54-byte header and the rows as
// they are (397,890 bytes in all); `file` must hold kCanvasFileBytes.
// Returns kOk, or kRejected when file is null.
constexpr int kCanvasFileBytes = kBmpHeaderBytes + kCanvasBytes;
Status writeCanvasBitmap(unsigned char* file);
