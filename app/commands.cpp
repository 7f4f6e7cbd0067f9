#include "app/commands.h"

#include <cstdio>
#include <string>

#include "app/scale_rules.h"
#include "core/app_state.h"
#include "core/number_text.h"
#include "core/texts.h"
#include "core/window_port.h"
#include "grid/height_grid.h"
#include "grid/rasterizer.h"
#include "mesh/dxf_reader.h"
#include "mesh/face_table.h"
#include "output/bitmap_writer.h"
#include "output/terragen_writer.h"
#include "output/work_file.h"
#include "preview/canvas.h"

namespace {

// Outcome of the last Save; it is no part of the drawing's state, only what
// the front ends ask after pressing Save.
bool saveSucceeded = false;

// A caption format with its one %d (an int) or %s (a C string) filled in.
// Neither conversion depends on the process locale.
template <typename Value>
std::string formatCaption(const char* format, Value value) {
  int n = std::snprintf(nullptr, 0, format, value);
  if (n < 0) return format;
  // The terminating NUL goes into the string's own terminator slot.
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format, value);
  return text;
}

void refuse(const char* text) {
  showMessage(text, kTextErrorTitle);
}

// The box read as a number, the way the user's typing is read.
int readGridBox() {
  char text[kBoxTextBytes + 1];
  readBox(gridBox, text);
  return readBoxInteger(text);
}

double readVerticalScaleBox() {
  char text[kBoxTextBytes + 1];
  readBox(verticalScaleBox, text);
  return readBoxReal(text);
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

// The message for a status of the reader; kTextUnprocessable for any other.
const char* refusalText(int status) {
  if (status == kUnreadable) return kTextUnreadable;
  if (status == kNoMemory) return kTextNoMemory;
  return kTextUnprocessable;
}

// Reads the faces of the file now in the WorkBuffer into a table of their
// own, so that a refusal leaves the drawing loaded before exactly as it was.
// On success the new table replaces app.faces and faceCount.
int takeFaces() {
  int64_t countedFaces = countFaces(app.work.bytes, app.fileLength);
  FaceTable staging;
  int status = allocateFaceTable(&staging, countedFaces);
  int faceCount = 0;
  if (status == kOk) {
    status = parseFaces(app.work.bytes, app.fileLength, countedFaces, &staging, &faceCount);
  }
  if (status == kOk && faceCount <= 0) status = kUnprocessable;
  if (status != kOk) {
    releaseFaceTable(&staging);
    return status;
  }
  releaseFaceTable(&app.faces);
  app.faces = staging;
  app.faceCount = faceCount;
  return kOk;
}

// Content checks and parsing of the file now in the WorkBuffer; shows the
// refusal itself. Returns kOk when the faces replaced the earlier ones.
int acceptContent() {
  const unsigned char* data = app.work.bytes;
  if (findMarker(data, "POLYLINE", "polyline", 0, app.fileLength) >= 0) {
    refuse(kTextPolyline);
    return kRejected;
  }
  if (findMarker(data, "3DFACE\r", "3dface\r", 0, app.fileLength) < 0) {
    refuse(kTextUnprocessable);
    drawHeightView(1);
    return kRejected;
  }
  int status = takeFaces();
  if (status != kOk) {
    refuse(refusalText(status));
    if (status == kUnprocessable) drawHeightView(1);
  }
  return status;
}

}  // namespace

bool onFileDropped(const char* path) {
  resetScale();
  redrawWireframes(1);
  clampGridBox();
  // The path stays whole, and app.filePath keeps naming the drawing in force
  // until this one is accepted: a refused file never becomes Save's target.
  const std::string dropped = path != nullptr ? path : "";
  if (!hasDxfExtension(dropped)) {
    refuse(kTextNotDxf);
    return false;
  }
  setCaption(kTextPleaseWait);
  int status = loadDxfFile(dropped.c_str(), &app.work, &app.fileLength);
  if (status != kOk) {
    refuse(refusalText(status));
    return false;
  }
  if (acceptContent() != kOk) return false;
  app.filePath = dropped;
  setCaption(formatCaption(kTextFaceCount, app.faceCount).c_str());
  computeExtents(app.faces, app.faceCount, &app.extents);
  applyAutomaticScale();
  app.loaded = 1;
  redrawWireframes(0);
  return true;
}

void onConvert() {
  if (app.loaded != 1) return;
  if (!scaleIsUsable()) {
    setCaption(kTextBadRange);
    return;
  }
  setCaption(kTextPleaseWait);
  double v = readVerticalScaleBox();
  clampGridBox();
  const int side = app.gridMultiplier * 256 + 1;
  // A fresh grid at every Convert; when none can be had the earlier one and
  // its conversion stay as they were.
  if (allocateHeightGrid(&app.grid, side) != kOk) {
    refuse(kTextNoMemory);
    return;
  }
  app.gridSide = side;
  // The checks above meet every condition of the rasteriser; a refusal
  // would still leave the face count alone.
  int processed = rasterizeFaces(app.faceCount);
  if (processed >= 0) app.faceCount = processed;
  app.converted = 1;
  displayFactorFromVerticalScale(v, 0);
  drawHeightView(0);
  setCaption(kTextConverted);
}

void onSave() {
  saveSucceeded = false;
  if (app.converted != 1) {
    setCaption(kTextSaveNeedsConvert);
    return;
  }
  if (!scaleIsUsable()) {
    setCaption(kTextBadRange);
    return;
  }
  setCaption(kTextSaving);
  // Both files are attempted; the caption names the first that failed.
  std::string failed;
  int built = buildBitmap();
  renameToBmp(&app.filePath);
  if (built != kOk ||
      writeWorkBuffer(app.filePath.c_str(), bitmapFileLength(heightGridMultiplier())) != kOk) {
    failed = app.filePath;
  }
  if (writeTerragenFile() != kOk && failed.empty()) failed = app.filePath;
  if (!failed.empty()) {
    setCaption(formatCaption(kTextSaveFailed, failed.c_str()).c_str());
    return;
  }
  saveSucceeded = true;
  setCaption(formatCaption(kTextSaved, app.filePath.c_str()).c_str());
}

void onFix() {
  if (app.loaded != 1) return;
  // N is stored as typed, unclamped; below 1 it could not size a grid, so
  // the multiplier in force stays.
  int n = readGridBox();
  if (n >= 1) app.gridMultiplier = n;
  std::string caption = toggleScaleMode();
  if (!caption.empty()) setCaption(caption.c_str());
  redrawWireframes(0);
}

void onAutoVertical() {
  if (app.converted != 1 || !scaleIsUsable()) return;
  std::string text = autoVerticalScale();
  if (text.empty()) return;
  writeBox(verticalScaleBox, text.c_str());
  drawHeightView(0);
}

void onVerticalScaleEdit() {
  if (app.converted != 1) return;
  displayFactorFromVerticalScale(readVerticalScaleBox(), 1);
  drawHeightView(0);
}

void onGridEdit() {
  if (app.loaded != 1) return;
  int n = readGridBox();
  if (n >= 1) app.gridMultiplier = n;
  redrawWireframes(0);
}

void runCommand(int id) {
  switch (id) {
    case kCommandRepaint:
      requestRepaint();
      break;
    case kCommandConvert:
      onConvert();
      break;
    case kCommandVerticalScale:
      onVerticalScaleEdit();
      break;
    case kCommandSave:
      onSave();
      break;
    case kCommandAutoVertical:
      onAutoVertical();
      break;
    case kCommandFix:
      onFix();
      break;
    case kCommandGrid:
      onGridEdit();
      break;
    default:
      break;
  }
}

bool lastSaveSucceeded() {
  return saveSucceeded;
}
