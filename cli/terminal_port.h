// The window, as the batch front end plays it: the two edit boxes are plain
// texts, captions and message boxes are shown to no one (the front end
// reports from the handlers' results instead), and with --trace every window
// operation is printed on standard output as it happens.
#pragma once

#include <string>

#include "core/window_port.h"

struct TerminalPort {
  std::string gridText = "2";  // the boxes' current texts
  std::string verticalText = "1";
  bool trace = false;  // print every window operation as a tab-separated line
  // Told a conversion's progress each time it moves on; nullptr: not told.
  void (*onPercent)(int percent) = nullptr;
};

// Makes `port` the window the handlers talk to.
void installTerminalPort(TerminalPort* port);

// Puts `text` into the box the way typing does: the box's handler runs, but
// nothing is traced, since the trace shows only the program's own writes.
void typeIntoBox(BoxId box, const char* text);
