// orvalis-convert: the command handlers driven from the command line. Each
// drawing is dropped, converted and saved the way a user would do it in the
// window; or a list of steps is run exactly as given.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "cli/terminal_port.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "preview/canvas.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: orvalis-convert [options] DRAWING.dxf ...\n"
    "       orvalis-convert [--trace] [-q] --steps \"STEPS\"\n"
    "\n"
    "Converts each drawing as the window would: drop, FIX if asked, Convert, A if\n"
    "asked, Save. DRAWING.bmp and DRAWING.ter are written beside the drawing.\n"
    "\n"
    "  -n, --grid TEXT        text typed into the grid box before each drop (default \"2\")\n"
    "  -v, --vertical TEXT    text typed into the vertical-scale box before Convert\n"
    "                         (default \"1\")\n"
    "  -f, --fix              press FIX once after each drop\n"
    "  -a, --auto-vertical    press A after each Convert\n"
    "  -p, --preview FILE     write the preview as a 24-bit BMP (one drawing only)\n"
    "      --steps \"STEPS\"    run these steps instead, separated by ';':\n"
    "                         drop=PATH grid=TEXT vscale=TEXT fix convert auto save\n"
    "                         preview=FILE\n"
    "      --trace            print every window operation on standard output, one a\n"
    "                         line, tab-separated: caption TEXT, message TITLE TEXT,\n"
    "                         box grid|vscale TEXT\n"
    "  -q, --quiet            no progress output\n"
    "  -h, --help             this text\n"
    "      --version          the program's name and version\n"
    "\n"
    "Exit status: 0 when everything was saved, 1 when a drawing was refused or a\n"
    "file could not be written, 2 for a usage error.\n";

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
  bool trace = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool perDrawingOption = false;  // one of -n -v -f -a -p was given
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
    *error = "--steps sets the boxes and buttons itself; -n, -v, -f, -a and -p do not apply";
  } else if (!o->haveSteps && o->drawings.empty()) {
    *error = "no drawing given";
  } else if (!o->preview.empty() && o->drawings.size() > 1) {
    *error = "--preview takes one drawing only";
  } else {
    return 0;
  }
  return -1;
}

// The preview canvas as a BMP file. Returns 0, or -1 (reported) when the
// file could not be written whole.
int writePreview(const std::string& path) {
  static unsigned char file[kCanvasFileBytes];
  writeCanvasBitmap(file);
  FILE* f = std::fopen(path.c_str(), "wb");
  bool written = f != nullptr && std::fwrite(file, 1, sizeof file, f) == sizeof file;
  int error = errno;
  if (f != nullptr && std::fclose(f) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return 0;
  reportFailure("cannot write the preview " + path + ": " + std::strerror(error));
  return -1;
}

// Convert; true unless the scale could not map the drawing (reported) or
// no grid could be had (its message box was the report). With nothing
// loaded Convert does nothing, as in the window.
bool convertAndCheck() {
  CommandResult r = onConvert();
  if (r.status == kBadRange) reportFailure(resultText(r));
  return r.status == kOk || r.status == kNotReady;
}

// Save; on failure the file that failed first and the reason, or the
// window's caption when no reason is known. A failed Save replaces nothing.
bool saveAndCheck() {
  CommandResult r = onSave();
  if (r.status == kOk) return true;
  if (r.status != kWriteFailed || r.error == 0) {
    reportFailure(resultText(r));
    return false;
  }
  endProgressLine();
  std::fflush(stdout);
  std::fprintf(stderr, "orvalis-convert: %s: %s (earlier files kept)\n", r.path.c_str(),
               std::strerror(r.error));
  return false;
}

int runDrawings(const Options& o, TerminalPort* terminal) {
  int status = kExitDone;
  for (const std::string& drawing : o.drawings) {
    terminal->drawing = drawing;
    typeIntoBox(gridBox, o.gridText.c_str());
    if (onFileDropped(drawing.c_str()).status != kOk) {
      status = kExitFailed;
      continue;
    }
    if (o.fix) onFix();
    typeIntoBox(verticalScaleBox, o.verticalText.c_str());
    if (!convertAndCheck()) {
      status = kExitFailed;
      continue;
    }
    if (o.autoVertical) onAutoVertical();
    if (!saveAndCheck()) status = kExitFailed;
  }
  if (!o.preview.empty() && writePreview(o.preview) != 0) status = kExitFailed;
  return status;
}

int runSteps(const Options& o, TerminalPort* terminal) {
  int status = kExitDone;
  for (const Step& step : o.steps) {
    switch (step.kind) {
      case kDrop:
        terminal->drawing = step.text;
        if (onFileDropped(step.text.c_str()).status != kOk) status = kExitFailed;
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
        convertAndCheck();
        break;
      case kAuto:
        onAutoVertical();
        break;
      case kSave:
        if (!saveAndCheck()) status = kExitFailed;
        break;
      case kPreview:
        if (writePreview(step.text) != 0) status = kExitFailed;
        break;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG) instead
  Options options;
  std::string error;
  if (parseArguments(argc, argv, &options, &error) != 0) {
    std::fprintf(stderr, "orvalis-convert: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  if (options.version) {
    std::printf("orvalis-convert %s\n", ORVALIS_VERSION);
    return kExitDone;
  }
  resetAppState();
  TerminalPort terminal;
  terminal.trace = options.trace;
  terminal.quiet = options.quiet;
  installTerminalPort(&terminal);
  redrawWireframes(1);  // the window starts with the canvas cleared
  int status = options.haveSteps ? runSteps(options, &terminal) : runDrawings(options, &terminal);
  endProgressLine();
  installWindowPort(nullptr);
  resetAppState();
  return status;
}
