#include "app/commands.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/scale_rules.h"
#include "core/app_state.h"
#include "core/file_replacement.h"
#include "core/number_text.h"
#include "core/result_texts.h"
#include "core/texts.h"
#include "core/window_port.h"
#include "grid/height_grid.h"
#include "grid/rasterizer.h"
#include "mesh/dxf_reader.h"
#include "mesh/face_table.h"
#include "output/save_outputs.h"
#include "preview/canvas.h"

namespace {

// A caption format with its %d (an int) or %s (a C string) filled in.
// Neither conversion depends on the process locale.
template <typename... Values>
std::string formatCaption(const char* format, Values... values) {
  int n = std::snprintf(nullptr, 0, format, values...);
  if (n < 0) return format;
  // The terminating NUL goes into the string's own terminator slot.
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

CommandResult result(Status status, std::string path = std::string(), int error = 0) {
  CommandResult r;
  r.status = status;
  r.error = error;
  r.path = std::move(path);
  return r;
}

// The box read as a number, the way the user's typing is read.
int readGridBox() {
  char text[kBoxTextBytes + 1];
  readBox(gridBox, text);
  return readBoxInteger(text);
}

// Stores N from the grid box, clamped to 1..8; an out-of-range text is
// corrected in the box, which runs the box's handler nested.
void clampGridBox() {
  const char* correction = clampGridMultiplier(readGridBox());
  if (correction != nullptr) writeBox(gridBox, correction);
}

// Ends in ".dxf", each letter in either case.
bool hasDxfExtension(const std::string& path) {
  if (path.size() < 4) return false;
  const char* e = path.c_str() + path.size() - 4;
  return e[0] == '.' && (e[1] == 'd' || e[1] == 'D') && (e[2] == 'x' || e[2] == 'X') &&
         (e[3] == 'f' || e[3] == 'F');
}

// Reads the faces of the file now in the WorkBuffer, whose load found
// `scan`, into a table of their own, so that a refusal leaves the drawing
// loaded before exactly as it was. On success the new table replaces
// app.faces and faceCount.
Status takeFaces(const DrawingScan& scan) {
  const int64_t countedFaces = scan.faceMarkers;
  FaceTable staging;
  Status status = allocateFaceTable(&staging, countedFaces);
  int faceCount = 0;
  if (status == Status::kOk) {
    status = parseFaces(app.work.bytes, app.fileLength, countedFaces, &staging, &faceCount, &scan);
  }
  if (status == Status::kOk && faceCount <= 0) status = Status::kUnprocessable;
  if (status != Status::kOk) {
    releaseFaceTable(&staging);
    return status;
  }
  releaseFaceTable(&app.faces);
  app.faces = staging;
  app.faceCount = faceCount;
  return Status::kOk;
}

// Content checks of the file now in the WorkBuffer, from what its load
// found: kOk, kPolyline, or kUnprocessable when it holds no face marker.
Status checkContent(const DrawingScan& scan) {
  if (scan.polyline) return Status::kPolyline;
  if (scan.faceMarkers == 0) return Status::kUnprocessable;
  return Status::kOk;
}

}  // namespace

CommandResult takeDrawing(const char* path) {
  DrawingScan scan;
  CommandResult r = loadDxfFile(path, &app.work, &app.fileLength, &scan);
  if (r.status == Status::kOk) r.status = checkContent(scan);
  if (r.status == Status::kOk) r.status = takeFaces(scan);
  if (r.status == Status::kOk) computeExtents(app.faces, app.faceCount, &app.extents);
  return r;
}

CommandResult onFileDropped(const char* path) {
  resetScale();
  redrawWireframes(1);
  clampGridBox();
  // The path stays whole, and app.filePath keeps naming the drawing in force
  // until this one is accepted: a refused file never becomes Save's target.
  CommandResult r = result(Status::kOk, path != nullptr ? path : "");
  if (!hasDxfExtension(r.path)) {
    r.status = Status::kNotDxf;
  } else {
    setCaption(kTextPleaseWait);
    const CommandResult taken = takeDrawing(r.path.c_str());
    r.status = taken.status;
    r.error = taken.error;
  }
  if (r.status != Status::kOk) {
    showMessage(resultText(r).c_str(), kTextErrorTitle);
    if (r.status == Status::kUnprocessable) drawHeightView(1);
    return r;
  }
  app.filePath = r.path;
  setCaption(formatCaption(kTextFaceCount, app.faceCount).c_str());
  // The grid box was clamped to 1..8 above, which is all the scale needs.
  (void)applyAutomaticScale();
  app.loaded = 1;
  redrawWireframes(0);
  return r;
}

double readVerticalScaleBox() {
  char text[kBoxTextBytes + 1];
  readBox(verticalScaleBox, text);
  return readBoxReal(text);
}

CommandResult onConvert() {
  if (app.loaded != 1) return result(Status::kNotReady);
  if (!scaleIsUsable()) {
    setCaption(kTextBadRange);
    return result(Status::kBadRange);
  }
  setCaption(kTextPleaseWait);
  double v = readVerticalScaleBox();
  clampGridBox();
  const int side = static_cast<int>(gridSideFor(app.gridMultiplier));
  // A fresh grid at every Convert; when none can be had the earlier one and
  // its conversion stay as they were.
  if (allocateHeightGrid(&app.grid, side) != Status::kOk) {
    showMessage(kTextNoMemory, kTextErrorTitle);
    return result(Status::kNoMemory);
  }
  app.gridSide = side;
  // The checks above meet every condition of the rasteriser; a refusal
  // would still leave the face count alone.
  int processed = rasterizeFaces(app.faceCount);
  if (processed >= 0) app.faceCount = processed;
  app.converted = 1;
  // N was clamped to 1..8 above.
  (void)displayFactorFromVerticalScale(v, 0);
  drawHeightView(0);
  setCaption(kTextConverted);
  return result(Status::kOk);
}

CommandResult onSave() {
  return onSaveTo(SaveRequest{});
}

CommandResult checkSaveReady() {
  if (app.converted != 1) {
    setCaption(kTextSaveNeedsConvert);
    return result(Status::kNotReady);
  }
  if (!scaleIsUsable()) {
    setCaption(kTextBadRange);
    return result(Status::kBadRange);
  }
  return result(Status::kOk);
}

namespace {

// The closing caption of a Save of `targets`, naming `path`: the window's
// own for the bitmap and the terrain file, and the same words for any
// other choice, its files named by their endings.
std::string savedCaption(const std::vector<SaveTarget>& targets, const std::string& path) {
  std::vector<OutputKind> named;
  for (const SaveTarget& target : targets)
    if (target.kind != OutputKind::kWorldFile) named.push_back(target.kind);
  if (named == std::vector<OutputKind>{OutputKind::kBitmap, OutputKind::kTerrain})
    return formatCaption(kTextSaved, path.c_str());
  std::string endings;
  for (size_t i = 0; i < named.size(); ++i) {
    if (i > 0) endings += i + 1 == named.size() ? kTextSavedAnd : kTextSavedComma;
    endings += outputExtension(named[i]);
  }
  return formatCaption(kTextFilesSaved, endings.c_str(), path.c_str());
}

// Writes `targets` as one Save, all or none, with its captions; `shown` is
// the path the closing caption names and the result's path.
CommandResult saveNow(const std::vector<SaveTarget>& targets, const std::string& shown) {
  CommandResult r = saveOutputs(targets);
  if (r.status != Status::kOk) {
    setCaption(resultText(r).c_str());
    return r;
  }
  r.path = shown.empty() ? r.path : shown;
  setCaption(savedCaption(targets, r.path).c_str());
  return r;
}

}  // namespace

CommandResult onSaveTo(const SaveRequest& request) {
  CommandResult r = checkSaveReady();
  if (r.status != Status::kOk) return r;
  setCaption(kTextSaving);
  const std::vector<SaveTarget> targets = saveTargets(app.filePath, request);
  // The path takes the terrain file's name, which the closing caption shows;
  // the next Save gives the same names again from it.
  std::string terrain;
  for (const SaveTarget& target : targets)
    if (target.kind == OutputKind::kTerrain) terrain = app.filePath = target.path;
  return saveNow(targets, terrain);
}

CommandResult onSaveHeightsAs(const char* path, OutputKind filtered) {
  CommandResult r = checkSaveReady();
  if (r.status != Status::kOk) return r;
  setCaption(kTextSaving);
  // A name is needed: an ending alone would make a hidden file in the
  // current folder.
  if (path == nullptr || path[0] == '\0') {
    r = result(Status::kWriteFailed, "", ENOENT);
    setCaption(resultText(r).c_str());
    return r;
  }
  return saveNow({heightsTarget(path, filtered)}, "");
}

CommandResult savePreview(const char* path) {
  auto* file = static_cast<unsigned char*>(allocateBlock(kCanvasFileBytes));
  if (file == nullptr) return result(Status::kWriteFailed, path != nullptr ? path : "", ENOMEM);
  (void)writeCanvasBitmap(file);  // fails only for a null buffer
  CommandResult r = replaceFile(path, file, kCanvasFileBytes);
  releaseBlock(file);
  return r;
}

CommandResult onFix() {
  if (app.loaded != 1) return result(Status::kNotReady);
  // N is stored as typed, unclamped; below 1 it could not size a grid, so
  // the multiplier in force stays.
  int n = readGridBox();
  if (n >= 1) app.gridMultiplier = n;
  std::string caption = toggleScaleMode();
  if (!caption.empty()) setCaption(caption.c_str());
  redrawWireframes(0);
  return result(Status::kOk);
}

CommandResult onAutoVertical() {
  if (app.converted != 1) return result(Status::kNotReady);
  if (!scaleIsUsable()) return result(Status::kBadRange);
  std::string text = autoVerticalScale();
  if (text.empty()) return result(Status::kOk);
  writeBox(verticalScaleBox, text.c_str());
  drawHeightView(0);
  return result(Status::kOk);
}

CommandResult onVerticalScaleEdit() {
  if (app.converted != 1) return result(Status::kNotReady);
  // N is 1 or more once a drawing is converted: nothing to refuse.
  (void)displayFactorFromVerticalScale(readVerticalScaleBox(), 1);
  drawHeightView(0);
  return result(Status::kOk);
}

CommandResult onGridEdit() {
  if (app.loaded != 1) return result(Status::kNotReady);
  int n = readGridBox();
  if (n >= 1) app.gridMultiplier = n;
  redrawWireframes(0);
  return result(Status::kOk);
}

CommandResult runCommand(int id) {
  switch (id) {
    case kCommandRepaint:
      requestRepaint();
      return result(Status::kOk);
    case kCommandConvert:
      return onConvert();
    case kCommandVerticalScale:
      return onVerticalScaleEdit();
    case kCommandSave:
      return onSave();
    case kCommandAutoVertical:
      return onAutoVertical();
    case kCommandFix:
      return onFix();
    case kCommandGrid:
      return onGridEdit();
    default:
      return result(Status::kOk);
  }
}

std::string resultText(const CommandResult& r) {
  return formatCaption(resultTexts(r.status).window, r.path.c_str());
}
