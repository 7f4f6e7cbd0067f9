#include "app/scale_rules.h"

#include <cmath>
#include <cstdint>

#include "core/app_state.h"
#include "core/number_text.h"
#include "core/texts.h"

namespace {

// N x 256 and N x 25600 as doubles. The products are formed in 64 bits:
// FIX and the grid box store N as typed, and a large N must not wrap.
double cellsPerSide(int n) {
  return static_cast<double>(int64_t{n} * 256);
}

double millimetreRange(int n) {
  return static_cast<double>(int64_t{n} * 25600);
}

// Steps 1 to 4 of the automatic scale; the caller has checked N >= 1.
void fitScaleToExtents() {
  const int n = app.gridMultiplier;
  app.rangeX = app.extents.maxX - app.extents.minX;
  app.rangeY = app.extents.maxY - app.extents.minY;
  app.originX = app.extents.minX;
  app.originY = app.extents.minY;
  app.displayFactor = (4.0 / n) * app.displayFactor;
  if (app.rangeX > app.rangeY) {
    app.cellSize = app.rangeX / cellsPerSide(n);
    app.rangeY = app.rangeX;
  } else {
    app.cellSize = app.rangeY / cellsPerSide(n);
    app.rangeX = app.rangeY;
  }
}

}  // namespace

void resetScale() {
  app.converted = 0;
  app.rangeX = 25.6;
  app.rangeY = 25.6;
  app.originX = 0.0;
  app.originY = 0.0;
  app.cellSize = 0.1;
  app.displayFactor = 4.0;
  app.scaleMode = FixedMetres;
}

const char* clampGridMultiplier(int value) {
  if (value > 8) {
    app.gridMultiplier = 8;
    return "8";
  }
  if (value < 1) {
    app.gridMultiplier = 1;
    return "1";
  }
  app.gridMultiplier = value;
  return nullptr;
}

Status applyAutomaticScale() {
  if (app.gridMultiplier < 1) return Status::kRejected;
  fitScaleToExtents();
  app.scaleMode = Automatic;
  return Status::kOk;
}

std::string applyFixedScale() {
  const int n = app.gridMultiplier;
  if (n < 1) return std::string();
  app.rangeX = app.extents.maxX - app.extents.minX;
  app.rangeY = app.extents.maxY - app.extents.minY;
  // Only the X extent decides, and a NaN extent counts as too wide.
  app.scaleMode = FixedMetres;
  if (!(n * 25.6 >= app.rangeX)) app.scaleMode = FixedMillimetres;
  app.originX = 0.0;
  app.originY = 0.0;
  app.displayFactor = (4.0 / n) * app.displayFactor;
  if (app.scaleMode == FixedMillimetres) {
    app.rangeX = millimetreRange(n);
    app.rangeY = app.rangeX;
    app.cellSize = 100.0;
    return kTextFixedMillimetres;
  }
  app.rangeX = n * 25.6;
  app.rangeY = app.rangeX;
  app.cellSize = 0.1;
  return kTextFixedMetres;
}

std::string toggleScaleMode() {
  if (app.gridMultiplier < 1) return std::string();
  if (app.scaleMode == Automatic) return applyFixedScale();
  fitScaleToExtents();
  // The origin was taken above from the true minimums; the caption may set
  // them to 0 in the Extents for every later scale operation.
  std::string caption = automaticScaleCaption();
  app.scaleMode = Automatic;
  return caption;
}

std::string automaticScaleCaption() {
  Extents& e = app.extents;
  if (!(e.minX >= 0.0001)) e.minX = 0.0;
  if (!(e.minY >= 0.0001)) e.minY = 0.0;
  return std::string(kTextAutoScalePrefix) + formatGeneral(e.minX, 16) + " , " +
         formatGeneral(e.minY, 16) + " )-( " + formatGeneral(e.maxX, 16) + " , " +
         formatGeneral(e.maxY, 16) + " )";
}

Status displayFactorFromVerticalScale(double v, int bounded) {
  const int n = app.gridMultiplier;
  if (n < 1) return Status::kRejected;
  if (!(v >= 0.1)) v = 0.1;
  if (bounded && v > 10.0) v = 10.0;
  app.displayFactor = (4.0 / n) * (1.0 / v);
  return Status::kOk;
}

std::string autoVerticalScale() {
  const int n = app.gridMultiplier;
  if (n < 1 || !scaleIsUsable()) return std::string();
  // Left to right, as written: maxZ / cellSize x 4 / N / 255.
  double v = app.extents.maxZ / app.cellSize * 4.0 / n / 255.0;
  if (!std::isfinite(v)) return std::string();
  return formatGeneral(v, 4);
}
