// A WindowPort for tests that keeps every operation in order, like a log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/window_port.h"

struct RecordingPort {
  struct Event {
    std::string kind;   // "caption", "message", "box", "repaint"
    std::string text;   // caption or message text, or the text written into a box
    std::string title;  // message title, or "grid" / "vscale" for a box write
  };

  std::vector<Event> events;
  std::string gridText = "2";  // the boxes' current texts
  std::string verticalText = "1";
  // Runs when the program writes a box (the box's own handler, nested),
  // after the text has changed; empty: nothing runs.
  std::function<void(BoxId)> onBoxWritten;

  RecordingPort();
  ~RecordingPort();  // uninstalls itself
  RecordingPort(const RecordingPort&) = delete;
  RecordingPort& operator=(const RecordingPort&) = delete;

  std::vector<std::string> captions() const;
  std::vector<std::string> messages() const;  // message texts
  int repaints() const;
  std::string lastCaption() const;

 private:
  WindowPort port_;
};
