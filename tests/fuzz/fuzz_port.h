// A silent WindowPort for the fuzz targets: boxes hold text, nothing is
// shown (the texts can be kept for comparison), and a box write runs the box's handler nested, as
// the window does.
#pragma once

#include <string>

#include "core/window_port.h"

struct FuzzPort {
  std::string gridText = "1";
  std::string verticalText = "1";
  // When set, every caption and message is appended to `said`, one a line.
  bool keepTexts = false;
  std::string said;
  WindowPort port;
};

// Fills `fuzz.port` and installs it.
void installFuzzPort(FuzzPort* fuzz);

// A fresh folder for the files of one run, under /dev/shm when it exists.
std::string fuzzScratchFolder();
