/*
 * Turns the program's arguments into one of four actions and, for opening, the name of a drawing,
 * then helps act on it. readCommandLine stops at the first help, version or bad option, keeps the
 * first non-option argument as the drawing, and steps over Qt's own options and their values so
 * they are not taken as drawing names. answerWithoutWindow prints the help, the version or the
 * error and gives the exit status. Once a window exists, openNamedDrawing turns the kept argument
 * into an absolute local path with drawingPath and passes it to the window's drop handling.
 */
#include "ui/command_line.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <cstring>

#include "ui/main_window.h"

namespace {

const char kUsage[] = "Usage: orvalis [options] [DRAWING.dxf | file://URI]\n";
// What --help prints after the usage line.
const char kHelpBody[] =
    "\n"
    "Opens the Orvalis window. A drawing named here is taken as if it had been\n"
    "dropped on the window (of several, the first). In the window, Ctrl+O or the\n"
    "context menu opens a drawing through a file dialog, and after a Convert\n"
    "Ctrl+Shift+S (Save heights as...) writes the heights in a format the build\n"
    "has: 16-bit PNG, RAW 16-bit .r16, float GeoTIFF, terrain file or bitmap.\n"
    "\n"
    "  -h, --help       print this help and exit\n"
    "      --version    print the name and version and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME or -display DISPLAY, are passed on\n"
    "to Qt.\n"
    "\n"
    "Exit status: 0 when the window was closed, 2 for a usage error.\n";

// Qt's options that take a value, as the next argument or after '='.
const char* const kQtOptionsWithValue[] = {"platform",      "platformpluginpath",
                                           "platformtheme", "plugin",
                                           "qmljsdebugger", "qwindowgeometry",
                                           "qwindowicon",   "qwindowtitle",
                                           "session",       "style",
                                           "stylesheet",    "display",
                                           "geometry",      "name",
                                           "title",         "visual"};
// Qt's options without a value.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The option's name without its leading dashes (Qt takes one or two) and
// without an attached "=VALUE"; sets `attached` when there was one.
std::string optionName(const char* arg, bool* attached) {
  // An option always has a second character, so reading arg[1] is within the string;
  // "--platform=xcb" gives "platform" with a value attached, and "-sync" gives "sync".
  const char* name = arg + (arg[1] == '-' ? 2 : 1);
  const char* equals = std::strchr(name, '=');
  *attached = equals != nullptr;
  return equals != nullptr ? std::string(name, equals) : std::string(name);
}

template <size_t n>
bool among(const std::string& name, const char* const (&names)[n]) {
  for (const char* known : names) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

CommandLine readCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" is not an option and is kept as a drawing name, as is every argument after "--".
    const bool option = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
    if (!option) {
      // Only the first name is kept; later ones are passed over without an error.
      if (line.drawing.empty()) line.drawing = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      line.action = CommandLine::ShowHelp;
      return line;
    } else if (std::strcmp(arg, "--version") == 0) {
      line.action = CommandLine::ShowVersion;
      return line;
    } else {
      bool attached = false;
      const std::string name = optionName(arg, &attached);
      if (among(name, kQtOptionsWithValue)) {
        // Skips the value so "-platform xcb" does not take "xcb" as the drawing.
        if (!attached) ++i;  // its value
        // Reached when such an option is the last argument and has no "=VALUE".
        if (i >= argc) {
          line.action = CommandLine::UsageError;
          line.wrong = std::string("option needs a value: ") + arg;
          return line;
        }
      } else if (attached || !among(name, kQtFlags)) {
        line.action = CommandLine::UsageError;
        line.wrong = std::string("unknown option: ") + arg;
        return line;
      }
    }
  }
  return line;
}

std::string helpText() {
  return std::string(kUsage) + kHelpBody;
}

int answerWithoutWindow(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::ShowHelp:
      std::fputs(helpText().c_str(), stdout);
      return 0;
    case CommandLine::ShowVersion:
      std::printf("orvalis %s\n", ORVALIS_VERSION);
      return 0;
    case CommandLine::UsageError:
      std::fprintf(stderr, "orvalis: %s\n%sTry 'orvalis --help' for more.\n", line.wrong.c_str(),
                   kUsage);
      return 2;
    case CommandLine::OpenWindow:
      break;
  }
  // OpenWindow prints nothing and leaves the status at 0.
  return 0;
}

QString drawingPath(const std::string& argument) {
  const QString text = QFile::decodeName(argument.c_str());
  QString path = text;
  // A URI as file managers pass them: file:///PATH, or another scheme with
  // "://", which names no local file (as such a drop would).
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && (url.isLocalFile() || text.contains("://"))) {
    if (!url.isLocalFile()) return QString();
    path = url.toLocalFile();
  }
  // A relative name is made absolute against the current directory.
  return QFileInfo(path).absoluteFilePath();
}

bool openNamedDrawing(MainWindow* window, const std::string& argument) {
  const QString path = drawingPath(argument);
  if (path.isEmpty()) {
    std::fprintf(stderr, "orvalis: not a local file: %s\n", argument.c_str());
    return false;
  }
  // The window's own result for a dropped file is returned unchanged.
  return window->takeDroppedFile(path);
}
