// What the batch front end tells its user about each drawing: one progress
// line on standard error while it works (only when standard error is a
// terminal), then one result line or JSON object on standard output, and
// one error line on standard error for a drawing that was not saved.
#pragma once

#include <string>
#include <vector>

#include "core/app_state.h"

struct ReportSettings {
  bool progress = false;  // progress lines on standard error
  bool results = true;    // result lines on standard output
  bool json = false;      // JSON objects on standard output instead
};

// Chooses the language and looks at standard error; progress is shown only
// when `progressWanted` and standard error is a terminal.
void startReports(bool progressWanted, bool results, bool json);

// True when the reasons are to be given in the window's Japanese texts:
// when the first set and non-empty of LC_ALL, LC_MESSAGES and LANG begins
// with "ja", or on Windows when the user's display language is Japanese
// (userLanguageIsJapanese). Otherwise they are English.
bool japaneseEnvironment();

// The progress line: `stage` of `drawing`, then a percentage once one is
// known. A line equal to the one shown is not printed again.
void showStage(const std::string& drawing, const char* stage);
void showPercent(int percent);
// Clears the progress line, so that what follows starts on an empty line.
void clearProgress();

// Why the command failed, in the user's language, on one line.
std::string reasonText(const CommandResult& result);
// The stable machine word of the failure: polyline, no-faces, ...
const char* reasonWord(Status status);

// The error line on standard error: "orvalis-convert: DRAWING: REASON", or
// for a file that could not be written "orvalis-convert: PATH: ...".
void reportError(const std::string& drawing, const CommandResult& result);
// Any other failure of the front end itself, on standard error.
void reportFailure(const std::string& text);

// After a Save that wrote the terrain file `terrain`: when it stores points
// at its ceiling, one warning line on standard error saying how many (in
// the user's language) and, where the build writes it, that the GeoTIFF
// keeps them exact. Nothing otherwise.
void reportClippedTerrain(const std::string& terrain);

// One drawing, as the front end ran it.
struct DrawingOutcome {
  std::string drawing;
  const char* status = "saved";      // "saved", "refused" or "failed"
  CommandResult failure;             // why, when not saved
  bool loaded = false;               // app holds the drawing's faces, extents and scale
  bool converted = false;            // app.grid holds its conversion
  double verticalScale = 0.0;        // the vertical-scale box, read as Convert reads it
  std::vector<std::string> written;  // files saved, in order
  double seconds = 0.0;
};

// The result line (when the drawing was saved) or the JSON object.
void reportOutcome(const DrawingOutcome& outcome);
