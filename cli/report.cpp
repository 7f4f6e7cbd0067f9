#include "cli/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/height_report.h"
#include "app/save_targets.h"
#include "core/cli_texts.h"
#include "core/number_text.h"
#include "core/result_texts.h"
#include "core/system_io.h"
#include "grid/height_grid.h"

namespace {

ReportSettings settings;
bool japanese = false;     // reasons in the window's Japanese texts, else in English
int columns = 80;          // width of the terminal on standard error
std::string stageDrawing;  // the drawing and stage of the progress line
const char* stage = nullptr;
std::string shown;  // the progress line on the terminal, "" when none

// Columns the UTF-8 text takes on a terminal; characters from U+1000 on
// (kana, kanji, full-width forms) take two.
int displayWidth(const std::string& text) {
  int width = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    width += c >= 0xE1 ? 2 : 1;
  }
  return width;
}

// Prints `prefix` and `rest` over the progress line. A line as wide as the
// terminal would wrap, and a carriage return cannot go back over the wrapped
// part, so the prefix (the drawing's name) is shortened from its start to
// fit; on a terminal too narrow even for that, the line is left empty.
void showLine(const std::string& prefix, const std::string& rest) {
  std::string name = prefix;
  const int room = columns - 1 - displayWidth(rest);
  if (room < 4) return;
  if (displayWidth(name) > room) {
    while (!name.empty() && displayWidth(name) + 3 > room) {
      size_t cut = 1;
      while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
      name.erase(0, cut);
    }
    name = "..." + name;
  }
  std::string line = name + rest;
  if (line == shown) return;
  showTerminalLine(line);
  shown = line;
}

// "DRAWING: " before the stage; nothing before the first drop of --steps.
// A control character in the name (a line feed, an escape) would break the
// line or command the terminal; it shows as '?'.
std::string namePrefix() {
  if (stageDrawing.empty()) return std::string();
  std::string name = stageDrawing;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name + ": ";
}

// Replaces each {key} in `text` with `value`.
void fill(std::string* text, const char* key, const std::string& value) {
  for (size_t at = text->find(key); at != std::string::npos;
       at = text->find(key, at + value.size())) {
    text->replace(at, std::strlen(key), value);
  }
}

// A text of several lines as one: trailing line feeds dropped, the others
// turned into blanks.
std::string oneLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// "a", "a and b", "a, b and c".
std::string joinFiles(const std::vector<std::string>& files) {
  std::string out;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += i + 1 == files.size() ? kCliAnd : ", ";
    out += files[i];
  }
  return out;
}

void printResultLine(const DrawingOutcome& o) {
  const int side = app.grid.side;
  char line[4096];
  std::snprintf(line, sizeof line, kCliResult, o.drawing.c_str(), app.faceCount, side, side,
                formatGeneral(app.cellSize, 4).c_str(), joinFiles(o.written).c_str(), o.seconds);
  writeText(stdout, std::string(line) + "\n");
}

// What the heights tell an importer: their range over the covered cells
// (null when no face covers a cell), the terrain file's clipped points, and
// the engines' import figures.
void addHeights(nlohmann::ordered_json* j) {
  HeightReport h;
  if (reportHeights(&h) != Status::kOk) return;
  const bool any = h.covered.count > 0;
  (*j)["height_min"] = any ? nlohmann::ordered_json(h.covered.min) : nullptr;
  (*j)["height_max"] = any ? nlohmann::ordered_json(h.covered.max) : nullptr;
  (*j)["ter_clipped"] = h.terrainClipped;
  (*j)["metres_per_unit"] = h.metresPerUnit;
  const EngineFigures& e = h.engine;
  (*j)["unity"] = {{"width", e.unityWidth},
                   {"length", e.unityLength},
                   {"height", e.unityHeight},
                   {"position_y", e.unityPositionY}};
  (*j)["unreal"] = {{"scale_x", e.unrealScaleX},
                    {"scale_y", e.unrealScaleY},
                    {"scale_z", e.unrealScaleZ},
                    {"location_z", e.unrealLocationZ}};
}

void printJson(const DrawingOutcome& o) {
  nlohmann::ordered_json j;
  j["path"] = o.drawing;
  j["status"] = o.status;
  if (o.failure.status != Status::kOk) {
    j["reason"] = reasonWord(o.failure.status);
    j["message"] = reasonText(o.failure);
  }
  if (o.loaded) {
    const Extents& e = app.extents;
    j["faces"] = app.faceCount;
    j["extents"] = {{"min_x", e.minX},
                    {"min_y", e.minY},
                    {"max_x", e.maxX},
                    {"max_y", e.maxY},
                    {"max_z", e.maxZ}};
    j["cell_size"] = app.cellSize;
    j["origin"] = {{"x", app.originX}, {"y", app.originY}};
  }
  if (o.converted) {
    j["grid"] = {{"n", heightGridMultiplier()}, {"side", app.grid.side}};
    j["vertical_scale"] = o.verticalScale;
    addHeights(&j);
  }
  j["written"] = o.written;
  j["seconds"] = o.seconds;
  // A path need not be UTF-8: bytes that are not become U+FFFD rather than
  // stopping the output.
  writeText(stdout, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

bool japaneseEnvironment() {
  return userLanguageIsJapanese();
}

void startReports(bool progressWanted, bool results, bool json) {
  japanese = japaneseEnvironment();
  settings.progress = progressWanted && standardErrorIsTerminal(&columns);
  settings.results = results;
  settings.json = json;
}

void showStage(const std::string& drawing, const char* newStage) {
  stageDrawing = drawing;
  stage = newStage;
  // A conversion starts at 0 %.
  if (stage == kCliConverting) {
    showPercent(0);
  } else if (settings.progress) {
    showLine(namePrefix(), stage);
  }
}

void showPercent(int percent) {
  if (!settings.progress || stage != kCliConverting) return;
  showLine(namePrefix(), std::string(stage) + " " + std::to_string(percent) + "%");
}

void clearProgress() {
  if (shown.empty()) return;
  showTerminalLine("");
  shown.clear();
}

std::string reasonText(const CommandResult& r) {
  const ResultTexts& row = resultTexts(r.status);
  std::string text = !japanese                         ? row.english
                     : row.windowWithReason != nullptr ? row.windowWithReason
                                                       : row.window;
  fill(&text, "{path}", r.path);
  // A failure whose cause the system did not give reads as an I/O error.
  fill(&text, "{reason}", systemErrorText(r.error != 0 ? r.error : EIO));
  return oneLine(text);
}

const char* reasonWord(Status status) {
  return resultTexts(status).word;
}

void reportError(const std::string& drawing, const CommandResult& r) {
  // The message of a file that could not be written names that file.
  reportFailure(r.status == Status::kWriteFailed || drawing.empty()
                    ? reasonText(r)
                    : drawing + ": " + reasonText(r));
}

void reportFailure(const std::string& text) {
  clearProgress();
  std::fflush(stdout);
  writeText(stderr, "orvalis-convert: " + text + "\n");
}

void reportClippedTerrain(const std::string& terrain) {
  const int64_t points = terrainClippedPoints();
  if (points == 0) return;
  std::string text = japanese ? kCliTerrainClippedJapanese : kCliTerrainClipped;
  if (outputKindBuilt(OutputKind::kGeoTiff))
    text += japanese ? kCliTerrainClippedGeoTiffJapanese : kCliTerrainClippedGeoTiff;
  fill(&text, "{path}", terrain);
  fill(&text, "{points}", std::to_string(points));
  reportFailure(text);
}

void reportOutcome(const DrawingOutcome& o) {
  clearProgress();
  if (settings.json) {
    printJson(o);
  } else if (settings.results && std::strcmp(o.status, "saved") == 0) {
    printResultLine(o);
  }
  std::fflush(stdout);
}
