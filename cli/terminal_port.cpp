#include "cli/terminal_port.h"

#include <cstdio>

#include "app/commands.h"
#include "core/system_io.h"

namespace {

TerminalPort* terminal = nullptr;
WindowPort port;

// A text on one trace line: the line feed of a message as the two
// characters \n, and the other bytes that would break the line or its tab
// separated fields escaped alike, backslash included, so a line reads back
// unambiguously.
std::string traceText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void onCaption(void*, const char* text) {
  if (terminal->trace) {
    writeText(stdout, "caption\t" + traceText(text) + "\n");
  }
}

void onProgress(void*, int percent) {
  if (!terminal->trace && terminal->onPercent != nullptr) terminal->onPercent(percent);
}

void onReadBox(void*, BoxId box, std::string* text) {
  *text = box == gridBox ? terminal->gridText : terminal->verticalText;
}

void onWriteBox(void*, BoxId box, const char* text) {
  if (terminal->trace) {
    writeText(stdout, std::string("box\t") + (box == gridBox ? "grid" : "vscale") + "\t" +
                          traceText(text) + "\n");
  }
  typeIntoBox(box, text);
}

void onMessage(void*, const char* text, const char* title) {
  if (terminal->trace) {
    writeText(stdout, "message\t" + traceText(title) + "\t" + traceText(text) + "\n");
  }
}

}  // namespace

void installTerminalPort(TerminalPort* p) {
  terminal = p;
  port.setCaption = onCaption;
  port.readBox = onReadBox;
  port.writeBox = onWriteBox;
  port.showMessage = onMessage;
  port.requestRepaint = nullptr;  // nothing to repaint, and the trace leaves repaints out
  port.showProgress = onProgress;
  installWindowPort(&port);
}

void typeIntoBox(BoxId box, const char* text) {
  (box == gridBox ? terminal->gridText : terminal->verticalText) = text;
  // The boxes carry the identifiers of their commands.
  runCommand(box);
}
