// The figures an importer of the height images needs, and what the terrain
// file lost: pure functions of a HeightField (output/height_levels.h).
//
// Engines, with m the metres per drawing unit and the levels of
// height_levels.h (level 0 at height base, level 65535 at base + span):
//
// Unity spreads a heightmap of R x R samples over its terrain's width W and
// length L from corner sample to corner sample (sample i at i / (R - 1) x W)
// and puts value v at v / 65535 x H above the terrain's position. Our R =
// side samples lie one cell apart, and v = 0 must land at base, v = 65535 at
// base + span:
//
//   W = L = (side - 1) x cellSize x m     H = span x m     position Y = base x m
//
// Unreal places landscape vertex i at i x XScale (in cm) and value v at
// LocationZ + (v - 32768) / 128 x ZScale (in cm). v = 0 at base and
// v = 65535 at base + span give 65535 / 128 x ZScale = span x 100 m, so
//
//   XScale = YScale = cellSize x 100 m
//   ZScale = span x 100 m x 128 / 65535
//   LocationZ = base x 100 m + 256 x ZScale
//
// (32768 / 128 = 256 ZScale from level 0 up to where LocationZ lies). A
// flat field (span 0) gives H = ZScale = 0: every covered level is 65535,
// which then lands at base.
#pragma once

#include <cstdint>

#include "output/height_levels.h"

// How many points the terrain file of the field stores at its ceiling of
// 32767 because they stand higher than even its coarse scale holds: the
// points that buildTerragenImage clamps. The file takes its fine scale
// (h / cellSize x 32 x N) when every point fits below 32768, and then clamps
// none; otherwise its coarse one (8 in place of 32), where each point of
// 32768 or more is clamped. N = (side - 1) / 256; 0 for a field without
// cells or too large for a terrain file.
int64_t terragenClippedPoints(const HeightField& field);

struct EngineFigures {
  // Unity, in metres: the terrain's width (X), length (Z) and height, and
  // the Y of its position.
  double unityWidth = 0.0;
  double unityLength = 0.0;
  double unityHeight = 0.0;
  double unityPositionY = 0.0;
  // Unreal, in centimetres: the landscape's scale in X, Y and Z, and the Z
  // of its location.
  double unrealScaleX = 0.0;
  double unrealScaleY = 0.0;
  double unrealScaleZ = 0.0;
  double unrealLocationZ = 0.0;
};

// The figures above for the field and its level scale, with the drawing's
// units taken as metresPerUnit metres (1 for metres, 0.001 for millimetres).
EngineFigures engineFigures(const HeightField& field, const LevelScale& scale,
                            double metresPerUnit);
