#include "output/height_figures.h"

#include "core/app_state.h"

namespace {

// Points of the field whose elevation at `factor`, h / cellSize x factor x
// N, reaches 32768: written as the terrain writer writes it, operation for
// operation, so that the count agrees with its clamps to the last point.
int64_t pointsPast32767(const HeightField& field, int factor, int multiplier) {
  int64_t count = 0;
  for (int64_t y = 0; y < field.side; ++y) {
    const double* cells = field.cells + y * field.stride;
    for (int x = 0; x < field.side; ++x)
      if (cells[x] / field.cellSize * factor * multiplier >= 32768.0) ++count;
  }
  return count;
}

}  // namespace

int64_t terragenClippedPoints(const HeightField& field) {
  const int multiplier = (field.side - 1) / 256;
  if (field.cells == nullptr || multiplier < 1 || field.side > 0xFFFF) return 0;
  if (pointsPast32767(field, 32, multiplier) == 0) return 0;
  return pointsPast32767(field, 8, multiplier);
}

EngineFigures engineFigures(const HeightField& field, const LevelScale& scale,
                            double metresPerUnit) {
  EngineFigures f;
  const double centimetresPerUnit = 100.0 * metresPerUnit;
  f.unityWidth = (field.side - 1) * field.cellSize * metresPerUnit;
  f.unityLength = f.unityWidth;
  f.unityHeight = scale.span * metresPerUnit;
  f.unityPositionY = scale.base * metresPerUnit;
  f.unrealScaleX = field.cellSize * centimetresPerUnit;
  f.unrealScaleY = f.unrealScaleX;
  f.unrealScaleZ = scale.span * centimetresPerUnit * 128.0 / 65535.0;
  f.unrealLocationZ = scale.base * centimetresPerUnit + 256.0 * f.unrealScaleZ;
  return f;
}
