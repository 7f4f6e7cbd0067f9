/*
 * Records every WindowPort operation as an Event, in order. The constructor fills a WindowPort
 * with capture-free callbacks that reach this object through the context pointer, then installs
 * it; the destructor uninstalls it. Box writes also update the stored box texts, which box reads
 * return. The query methods filter the event list by kind.
 */
#include "tests/support/recording_port.h"

namespace {

RecordingPort* self(void* context) {
  return static_cast<RecordingPort*>(context);
}

std::string& boxText(RecordingPort* port, BoxId box) {
  return box == gridBox ? port->gridText : port->verticalText;
}

}  // namespace

RecordingPort::RecordingPort() {
  // The callbacks are plain function pointers, so this object's address travels as the context; a
  // copy would leave the installed port pointing at the original, which is why copying is deleted.
  port_.context = this;
  port_.setCaption = [](void* c, const char* text) {
    self(c)->events.push_back({"caption", text, ""});
  };
  port_.readBox = [](void* c, BoxId box, std::string* text) { *text = boxText(self(c), box); };
  port_.writeBox = [](void* c, BoxId box, const char* text) {
    RecordingPort* p = self(c);
    // The text changes before the event is logged and before the nested handler runs, so a handler
    // that reads the box sees the new text.
    boxText(p, box) = text;
    p->events.push_back({"box", text, box == gridBox ? "grid" : "vscale"});
    if (p->onBoxWritten) p->onBoxWritten(box);
  };
  port_.showMessage = [](void* c, const char* text, const char* title) {
    self(c)->events.push_back({"message", text, title});
  };
  port_.requestRepaint = [](void* c) { self(c)->events.push_back({"repaint", "", ""}); };
  installWindowPort(&port_);
}

RecordingPort::~RecordingPort() {
  installWindowPort(nullptr);
}

std::vector<std::string> RecordingPort::captions() const {
  std::vector<std::string> out;
  for (const Event& e : events)
    if (e.kind == "caption") out.push_back(e.text);
  return out;
}

std::vector<std::string> RecordingPort::messages() const {
  std::vector<std::string> out;
  for (const Event& e : events)
    if (e.kind == "message") out.push_back(e.text);
  return out;
}

int RecordingPort::repaints() const {
  int n = 0;
  for (const Event& e : events) n += e.kind == "repaint";
  return n;
}

std::string RecordingPort::lastCaption() const {
  // Searches from the newest event backwards; returns "" when no caption was ever set.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->kind == "caption") return it->text;
  return "";
}
