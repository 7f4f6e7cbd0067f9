/*
 * Fills a height report for the conversion in force: the covered range, the terrain file's clipped
 * points, and engine figures scaled by metres per unit. Without a conversion, reportHeights
 * refuses and terrainClippedPoints gives 0.
 */
#include "app/height_report.h"

#include "core/app_state.h"

namespace {

double metresPerDrawingUnit() {
  return app.scaleMode == FixedMillimetres ? 0.001 : 1.0;
}

}  // namespace

Status reportHeights(HeightReport* report) {
  HeightField field;
  // On refusal *report is left untouched.
  if (app.converted != 1 || currentHeightField(&field) != Status::kOk) return Status::kRejected;
  report->covered = coveredHeights(field);
  report->terrainClipped = terragenClippedPoints(field);
  report->metresPerUnit = metresPerDrawingUnit();
  // Needs report->covered and metresPerUnit set first, since the level scale comes from the
  // covered range.
  report->engine = engineFigures(field, levelScaleOf(report->covered), report->metresPerUnit);
  return Status::kOk;
}

int64_t terrainClippedPoints() {
  HeightField field;
  if (app.converted != 1 || currentHeightField(&field) != Status::kOk) return 0;
  return terragenClippedPoints(field);
}
