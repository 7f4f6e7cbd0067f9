// The window program's command line: what it asks for, read before any
// window exists, so that --help, --version and a wrong option need no display.
#pragma once

#include <QString>
#include <string>

class MainWindow;

struct CommandLine {
  enum Action { OpenWindow, ShowHelp, ShowVersion, UsageError };
  Action action = OpenWindow;
  std::string drawing;  // the first drawing named (a path or a file URI), "" for none
  std::string wrong;    // what was wrong with the options, for the usage message
};

// Reads the arguments. Qt's own options (-platform NAME, -style=NAME, ...)
// are passed over with their values, for QApplication to take.
CommandLine readCommandLine(int argc, const char* const argv[]);

// What --help prints.
std::string helpText();

// Prints what `line` asks for instead of a window (help, version, or the
// usage message on standard error) and returns the exit status.
int answerWithoutWindow(const CommandLine& line);

// The local file a drawing argument names, made absolute as a drop names it;
// "" for a URI of anything other than a local file.
QString drawingPath(const std::string& argument);

// Takes the drawing named on the command line as a drop of that file;
// returns false, with a note on standard error, when it names no local file.
bool openNamedDrawing(MainWindow* window, const std::string& argument);
