#include "cli/terminal_port.h"

#include <cstdio>

#include "app/commands.h"
#include "core/texts.h"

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
    std::printf("caption\t%s\n", traceText(text).c_str());
    return;
  }
  int percent = progressPercent(text);
  if (percent >= 0 && terminal->onPercent != nullptr) terminal->onPercent(percent);
}

void onReadBox(void*, BoxId box, std::string* text) {
  *text = box == gridBox ? terminal->gridText : terminal->verticalText;
}

void onWriteBox(void*, BoxId box, const char* text) {
  if (terminal->trace) {
    std::printf("box\t%s\t%s\n", box == gridBox ? "grid" : "vscale", traceText(text).c_str());
  }
  typeIntoBox(box, text);
}

void onMessage(void*, const char* text, const char* title) {
  if (terminal->trace) {
    std::printf("message\t%s\t%s\n", traceText(title).c_str(), traceText(text).c_str());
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
  installWindowPort(&port);
}

void typeIntoBox(BoxId box, const char* text) {
  (box == gridBox ? terminal->gridText : terminal->verticalText) = text;
  // The boxes carry the identifiers of their commands.
  runCommand(box);
}

int progressPercent(const std::string& caption) {
  // The caption's format has one %d: what stands before and after it must
  // match, and between them one to three digits.
  static const std::string format = kTextProgress;
  static const size_t at = format.find("%d");
  static const std::string before = format.substr(0, at);
  static const std::string after = format.substr(at + 2);
  if (caption.size() < before.size() + after.size() + 1 ||
      caption.size() > before.size() + after.size() + 3 || caption.compare(0, at, before) != 0 ||
      caption.compare(caption.size() - after.size(), after.size(), after) != 0) {
    return -1;
  }
  int percent = 0;
  for (size_t i = before.size(); i < caption.size() - after.size(); ++i) {
    if (caption[i] < '0' || caption[i] > '9') return -1;
    percent = percent * 10 + (caption[i] - '0');
  }
  return percent;
}
