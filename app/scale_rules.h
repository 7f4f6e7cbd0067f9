// The scale rules: reset at a drop, automatic and fixed scales, the grid
// multiplier's clamp and the vertical display factor. All act on `app`.
#pragma once

#include <string>

#include "core/status.h"

// The reset done at every drop: converted = 0 and the fixed-metres defaults.
void resetScale();

// Stores value in gridMultiplier, clamped to 1..8. Returns the correction
// for the grid box ("8" or "1"), or nullptr when value was in range.
const char* clampGridMultiplier(int value);

// Origin at the drawing's minimums, range the larger extent, cellSize =
// range / (N x 256); displayFactor scaled by 4 / N. Returns kOk, or kRejected (nothing
// changed) when gridMultiplier is below 1.
Status applyAutomaticScale();

// FixedMetres or FixedMillimetres from the X extent; returns the caption
// (empty, nothing changed, when gridMultiplier is below 1).
std::string applyFixedScale();

// What the FIX button does to the scale; returns the caption (empty,
// nothing changed, when gridMultiplier is below 1).
std::string toggleScaleMode();

// Sets minimums below 0.0001 in app.extents to 0 and returns
// "自動スケール ( minX , minY )-( maxX , maxY )" with %.16g numbers.
std::string automaticScaleCaption();

// displayFactor = (4 / N) x (1 / v), v at least 0.1 and, when bounded, at
// most 10. Returns kOk, or kRejected (nothing changed) when N is below 1.
Status displayFactorFromVerticalScale(double v, int bounded);

// maxZ / cellSize x 4 / N / 255 as %.4g text; empty when the scale cannot
// give one.
std::string autoVerticalScale();
