/*
 * Forwards the core's window calls to the one installed record of function pointers; each call
 * does nothing when no record is installed or its slot is empty. readBox also cuts the box's text
 * to fit the caller's fixed buffer.
 */
#include "core/window_port.h"

#include <cstring>

namespace {
// Only the pointer is kept, so the installed record must outlive every call.
const WindowPort* installed = nullptr;
}  // namespace

void installWindowPort(const WindowPort* port) {
  installed = port;
}

void setCaption(const char* text) {
  if (installed && installed->setCaption) installed->setCaption(installed->context, text);
}

void readBox(BoxId box, char text[kBoxTextBytes + 1]) {
  std::string whole;
  if (installed && installed->readBox) installed->readBox(installed->context, box, &whole);
  size_t length = whole.size();
  // Example: a three-byte character in bytes 14 to 16 makes whole[15] a continuation byte, so
  // length drops to 14.
  if (length > kBoxTextBytes) {
    // Cut where a character starts, never inside one.
    length = kBoxTextBytes;
    while (length > 0 && (static_cast<unsigned char>(whole[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(text, whole.data(), length);
  text[length] = '\0';
}

void writeBox(BoxId box, const char* text) {
  if (installed && installed->writeBox) installed->writeBox(installed->context, box, text);
}

void showMessage(const char* text, const char* title) {
  if (installed && installed->showMessage) installed->showMessage(installed->context, text, title);
}

void requestRepaint() {
  if (installed && installed->requestRepaint) installed->requestRepaint(installed->context);
}

void showProgress(int percent) {
  if (installed && installed->showProgress) installed->showProgress(installed->context, percent);
}
