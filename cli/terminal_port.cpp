#include "cli/terminal_port.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "app/commands.h"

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

// Columns the UTF-8 text takes on a terminal; the wide forms the captions
// use (kana, kanji, full-width letters and spaces) take two.
int displayWidth(const std::string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    width += c >= 0xE1 ? 2 : 1;        // lead bytes from U+1000 on
  }
  return width;
}

// A message box's text as one line of standard error.
std::string oneLine(const std::string& text) {
  std::string out = text;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

void showProgress(const std::string& text) {
  if (!terminal->toTerminal) {
    std::printf("%s\n", text.c_str());
    return;
  }
  // A caption wider than the terminal would wrap, and a carriage return
  // cannot go back over the wrapped part: such a caption gets a line of its
  // own instead of updating the open one.
  std::printf("\r\x1b[K%s", text.c_str());
  terminal->updatingLine = displayWidth(text) < terminal->columns;
  if (!terminal->updatingLine) std::printf("\n");
  std::fflush(stdout);
}

void onCaption(void*, const char* text) {
  if (terminal->trace) {
    std::printf("caption\t%s\n", traceText(text).c_str());
  } else if (!terminal->quiet) {
    showProgress(text);
  }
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
  reportFailure(std::string(title) + ": " + oneLine(text));
}

}  // namespace

void installTerminalPort(TerminalPort* p) {
  terminal = p;
  p->toTerminal = isatty(STDOUT_FILENO) == 1;
  struct winsize size {};
  if (p->toTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    p->columns = size.ws_col;
  }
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

void reportFailure(const std::string& text) {
  endProgressLine();
  std::fflush(stdout);
  if (terminal->drawing.empty()) {
    std::fprintf(stderr, "orvalis-convert: %s\n", text.c_str());
  } else {
    std::fprintf(stderr, "orvalis-convert: %s: %s\n", terminal->drawing.c_str(), text.c_str());
  }
}

void endProgressLine() {
  if (terminal == nullptr || !terminal->updatingLine) return;
  std::printf("\n");
  std::fflush(stdout);
  terminal->updatingLine = false;
}
