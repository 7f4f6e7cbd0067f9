// orvalis-convert: the command handlers driven from the command line. Each
// drawing is dropped, converted and saved the way a user would do it in the
// window; or a list of steps is run exactly as given.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/save_targets.h"
#include "cli/report.h"
#include "cli/save_choice.h"
#include "cli/terminal_port.h"
#include "core/app_state.h"
#include "core/cli_texts.h"
#include "core/system_io.h"
#include "preview/canvas.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

enum StepKind { kDrop, kGrid, kVerticalScale, kFix, kConvert, kAuto, kSave, kPreview };

struct Step {
  StepKind kind;
  std::string text;  // path or box text; empty for the buttons
};

struct Options {
  std::string gridText = "2";
  std::string verticalText = "1";
  bool fix = false;
  bool autoVertical = false;
  std::string preview;  // empty: none
  SaveRequest save;     // where each drawing's files go, and which
  std::vector<OutputKind> formats = SaveRequest{}.kinds;  // --format
  bool worldFile = false;
  int epsg = 0;  // --epsg; 0 when not given
  bool json = false;
  bool trace = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  // One of -n -v -f -a -p -o --world-file --format --epsg --json was given.
  bool perDrawingOption = false;
  bool haveSteps = false;
  std::vector<Step> steps;
  std::vector<std::string> drawings;
};

// Splits "a;b;c" into steps. Returns 0, or -1 with *error set when a step is
// not one of the known ones. Empty items (a trailing ';') are skipped.
int parseSteps(const std::string& text, std::vector<Step>* steps, std::string* error) {
  struct Name {
    const char* name;
    StepKind kind;
    bool takesText;
  };
  static const Name kNames[] = {
      {"drop", kDrop, true},  {"grid", kGrid, true},        {"vscale", kVerticalScale, true},
      {"fix", kFix, false},   {"convert", kConvert, false}, {"auto", kAuto, false},
      {"save", kSave, false}, {"preview", kPreview, true},
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    size_t equals = item.find('=');
    std::string name = item.substr(0, equals);
    const Name* found = nullptr;
    for (const Name& n : kNames)
      if (name == n.name) found = &n;
    if (found == nullptr || found->takesText != (equals != std::string::npos)) {
      *error = "unknown step \"" + item + "\"";
      return -1;
    }
    std::string value = found->takesText ? item.substr(equals + 1) : std::string();
    if (found->kind == kPreview && value.empty()) {
      *error = "preview= needs a file name";
      return -1;
    }
    steps->push_back({found->kind, value});
  }
  if (steps->empty()) {
    *error = "--steps holds no step";
    return -1;
  }
  return 0;
}

// The value of option `arg`: what follows "=" in a long option, else the
// next argument. Returns 0, or -1 with *error set when there is none.
int optionValue(const std::string& arg, int argc, char** argv, int* i, std::string* value,
                std::string* error) {
  size_t equals = arg.find('=');
  if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
    *value = arg.substr(equals + 1);
    return 0;
  }
  if (*i + 1 >= argc) {
    *error = "option " + arg + " needs a value";
    return -1;
  }
  *value = argv[++*i];
  return 0;
}

bool isFlag(const std::string& arg, const char* shortName, const char* longName) {
  return (shortName != nullptr && arg == shortName) || arg == longName;
}

// An option with a value: its short name, or its long name alone or with
// "=value".
bool isValueOption(const std::string& arg, const char* shortName, const char* longName) {
  return (shortName != nullptr && arg == shortName) || arg.substr(0, arg.find('=')) == longName;
}

// -o DIR: the folder must exist, and no two drawings may be saved under the
// same name in it.
int checkOutputDir(const Options& o, std::string* error) {
  const std::string& dir = o.save.outputDir;
  int failure = 0;
  const FileKind kind = fileKindOf(dir.c_str(), &failure);
  if (kind != FileKind::kFolder) {
    *error = "output folder " + dir + ": " +
             systemErrorText(kind == FileKind::kMissing ? failure : ENOTDIR);
    return -1;
  }
  const std::string clash = findSaveClash(o.drawings, o.save);
  if (!clash.empty()) {
    *error = "two drawings would both be saved as " + clash;
    return -1;
  }
  return 0;
}

int parseArguments(int argc, char** argv, Options* o, std::string* error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      o->drawings.push_back(arg);
      continue;
    }
    int status = 0;
    std::string value;
    if (arg == "--") {
      optionsEnded = true;
    } else if (isFlag(arg, "-h", "--help")) {
      o->help = true;
    } else if (isFlag(arg, nullptr, "--version")) {
      o->version = true;
    } else if (isFlag(arg, "-q", "--quiet")) {
      o->quiet = true;
    } else if (isFlag(arg, nullptr, "--trace")) {
      o->trace = true;
    } else if (isFlag(arg, "-f", "--fix")) {
      o->fix = o->perDrawingOption = true;
    } else if (isFlag(arg, "-a", "--auto-vertical")) {
      o->autoVertical = o->perDrawingOption = true;
    } else if (isFlag(arg, nullptr, "--world-file")) {
      o->worldFile = o->perDrawingOption = true;
    } else if (isValueOption(arg, nullptr, "--format")) {
      status = optionValue(arg, argc, argv, &i, &value, error);
      if (status == 0) status = parseFormatList(value, &o->formats, error);
      o->perDrawingOption = true;
    } else if (isValueOption(arg, nullptr, "--epsg")) {
      status = optionValue(arg, argc, argv, &i, &value, error);
      if (status == 0) status = parseEpsgCode(value, &o->epsg, error);
      o->perDrawingOption = true;
    } else if (isFlag(arg, nullptr, "--json")) {
      o->json = o->perDrawingOption = true;
    } else if (isValueOption(arg, "-o", "--output-dir")) {
      status = optionValue(arg, argc, argv, &i, &o->save.outputDir, error);
      if (status == 0 && o->save.outputDir.empty()) {
        *error = "--output-dir needs a folder";
        status = -1;
      }
      o->perDrawingOption = true;
    } else if (isValueOption(arg, "-n", "--grid")) {
      status = optionValue(arg, argc, argv, &i, &o->gridText, error);
      o->perDrawingOption = true;
    } else if (isValueOption(arg, "-v", "--vertical")) {
      status = optionValue(arg, argc, argv, &i, &o->verticalText, error);
      o->perDrawingOption = true;
    } else if (isValueOption(arg, "-p", "--preview")) {
      status = optionValue(arg, argc, argv, &i, &o->preview, error);
      if (status == 0 && o->preview.empty()) {
        *error = "--preview needs a file name";
        status = -1;
      }
      o->perDrawingOption = true;
    } else if (isValueOption(arg, nullptr, "--steps")) {
      status = optionValue(arg, argc, argv, &i, &value, error);
      if (status == 0) status = parseSteps(value, &o->steps, error);
      o->haveSteps = true;
    } else {
      *error = "unknown option " + arg;
      status = -1;
    }
    if (status != 0) return -1;
  }
  if (o->help || o->version) return 0;
  if (o->haveSteps && !o->drawings.empty()) {
    *error = "--steps runs instead of the drawings: give one or the other";
  } else if (o->haveSteps && o->perDrawingOption) {
    *error =
        "--steps sets the boxes and buttons itself; -n, -v, -f, -a, -p, -o, --world-file, "
        "--format, --epsg and --json do not apply";
  } else if (o->json && o->trace) {
    *error = "--json and --trace both print on standard output: give one or the other";
  } else if (!o->haveSteps && o->drawings.empty()) {
    *error = "no drawing given";
  } else if (!o->preview.empty() && o->drawings.size() > 1) {
    *error = "--preview takes one drawing only";
  } else if (composeSaveRequest(o->formats, o->worldFile, o->epsg, &o->save, error) == 0) {
    return o->save.outputDir.empty() ? 0 : checkOutputDir(*o, error);
  }
  return -1;
}

// The preview canvas as a BMP file. Returns 0, or -1 (reported) when the
// file could not be written whole; what was there before is then kept.
int writePreview(const std::string& path) {
  const CommandResult r = savePreview(path.c_str());
  if (r.status == Status::kOk) return 0;
  reportFailure("cannot write the preview " + path + ": " +
                systemErrorText(r.error != 0 ? r.error : EIO));
  return -1;
}

// Save, with the world file when asked; fills the files written, or the
// failure.
void saveDrawing(const Options& o, DrawingOutcome* out) {
  showStage(out->drawing, kCliSaving);
  CommandResult r = onSaveTo(o.save);
  if (r.status != Status::kOk) {
    out->failure = r;
    return;
  }
  out->written = r.written;
  for (OutputKind kind : o.save.kinds)
    if (kind == OutputKind::kTerrain) reportClippedTerrain(app.filePath);
}

// One drawing: drop, FIX if asked, Convert, A if asked, Save.
DrawingOutcome convertDrawing(const Options& o, const std::string& drawing) {
  const auto start = std::chrono::steady_clock::now();
  DrawingOutcome out;
  out.drawing = drawing;
  showStage(drawing, kCliReading);
  typeIntoBox(gridBox, o.gridText.c_str());
  CommandResult r = onFileDropped(drawing.c_str());
  if (r.status != Status::kOk) {
    out.status = "refused";
    out.failure = r;
  } else {
    out.loaded = true;
    if (o.fix) onFix();
    typeIntoBox(verticalScaleBox, o.verticalText.c_str());
    showStage(drawing, kCliConverting);
    r = onConvert();
    if (r.status != Status::kOk) {
      out.status = "failed";
      out.failure = r;
    } else {
      out.converted = true;
      if (o.autoVertical) onAutoVertical();
      out.verticalScale = readVerticalScaleBox();
      saveDrawing(o, &out);
      if (out.failure.status != Status::kOk) out.status = "failed";
    }
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

int runDrawings(const Options& o) {
  int status = kExitDone;
  for (const std::string& drawing : o.drawings) {
    DrawingOutcome out = convertDrawing(o, drawing);
    if (out.failure.status != Status::kOk) {
      status = kExitFailed;
      reportError(drawing, out.failure);
    }
    reportOutcome(out);
  }
  if (!o.preview.empty() && writePreview(o.preview) != 0) status = kExitFailed;
  return status;
}

int runSteps(const Options& o) {
  int status = kExitDone;
  std::string drawing;  // the last drop's, named in the reports
  for (const Step& step : o.steps) {
    CommandResult r;
    switch (step.kind) {
      case kDrop:
        drawing = step.text;
        showStage(drawing, kCliReading);
        r = onFileDropped(step.text.c_str());
        if (r.status != Status::kOk) status = kExitFailed;
        break;
      case kGrid:
        typeIntoBox(gridBox, step.text.c_str());
        break;
      case kVerticalScale:
        typeIntoBox(verticalScaleBox, step.text.c_str());
        break;
      case kFix:
        onFix();
        break;
      case kConvert:
        showStage(drawing, kCliConverting);
        r = onConvert();
        // With nothing loaded Convert does nothing, as in the window.
        if (r.status == Status::kNotReady) r.status = Status::kOk;
        break;
      case kAuto:
        onAutoVertical();
        break;
      case kSave:
        showStage(drawing, kCliSaving);
        r = onSave();
        if (r.status != Status::kOk) status = kExitFailed;
        if (r.status == Status::kOk) reportClippedTerrain(app.filePath);
        break;
      case kPreview:
        if (writePreview(step.text) != 0) status = kExitFailed;
        break;
    }
    if (r.status != Status::kOk) reportError(drawing, r);
  }
  clearProgress();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  prepareProcess();
  // In UTF-8 on every system, as the user typed them.
  std::vector<std::string> arguments = commandLineArguments(argc, argv);
  std::vector<char*> argumentPointers;
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  Options options;
  std::string error;
  if (parseArguments(static_cast<int>(argumentPointers.size()), argumentPointers.data(), &options,
                     &error) != 0) {
    writeText(stderr, "orvalis-convert: " + error + "\n" + helpText());
    return kExitUsage;
  }
  if (options.help) {
    writeText(stdout, helpText());
    return kExitDone;
  }
  if (options.version) {
    std::printf("orvalis-convert %s\n", ORVALIS_VERSION);
    return kExitDone;
  }
  // The trace is standard output's whole content; progress and result lines
  // stay out of it.
  startReports(!options.quiet && !options.trace, !options.quiet && !options.trace, options.json);
  resetAppState();
  TerminalPort terminal;
  terminal.trace = options.trace;
  terminal.onPercent = showPercent;
  installTerminalPort(&terminal);
  redrawWireframes(1);  // the window starts with the canvas cleared
  int status = options.haveSteps ? runSteps(options) : runDrawings(options);
  installWindowPort(nullptr);
  resetAppState();
  return status;
}
