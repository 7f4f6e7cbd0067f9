// The window, as the batch front end shows it on a terminal: captions are
// progress on standard output, message boxes go to standard error with the
// name of the drawing in hand, and the two edit boxes are plain texts.
#pragma once

#include <string>

#include "core/window_port.h"

struct TerminalPort {
  std::string gridText = "2";  // the boxes' current texts
  std::string verticalText = "1";
  bool trace = false;         // print every window operation as a tab-separated line
  bool quiet = false;         // no progress output
  std::string drawing;        // the drawing in hand, named in messages
  bool updatingLine = false;  // a progress line is open on the terminal
  bool toTerminal = false;    // standard output is a terminal
  int columns = 80;           // its width
};

// Makes `port` the window the handlers talk to, and looks at standard output
// to choose between one updating line and a line per caption.
void installTerminalPort(TerminalPort* port);

// Puts `text` into the box the way typing does: the box's handler runs, but
// nothing is traced, since the trace shows only the program's own writes.
void typeIntoBox(BoxId box, const char* text);

// A failure of the drawing in hand, on standard error.
void reportFailure(const std::string& text);

// Ends an open progress line, so that what follows starts on a line of its own.
void endProgressLine();
