// The window operations the core uses, as a plain record of function
// pointers. The Qt window, the batch front end and the tests each fill one
// and install it; with none installed every operation does nothing (readBox
// gives an empty text).
#pragma once

#include <string>

// The two edit boxes, by their control identifiers.
enum BoxId : int {
  verticalScaleBox = 2,
  gridBox = 6,
};

// Longest text readBox gives, in bytes (the box's buffer holds 16 with NUL).
constexpr int kBoxTextBytes = 15;

struct WindowPort {
  void* context = nullptr;  // handed back to every call
  // Replaces the main window's caption at once (UTF-8 text).
  void (*setCaption)(void* context, const char* text) = nullptr;
  // The box's whole text, UTF-8; readBox below cuts it to what the box's
  // buffer holds.
  void (*readBox)(void* context, BoxId box, std::string* text) = nullptr;
  // Replaces the box's text; the box's handler runs before this returns.
  void (*writeBox)(void* context, BoxId box, const char* text) = nullptr;
  // Modal message box with an OK button and no icon.
  void (*showMessage)(void* context, const char* text, const char* title) = nullptr;
  // Repaints the client area before returning.
  void (*requestRepaint)(void* context) = nullptr;
  // A conversion's progress, 0 to 100, told beside its progress caption for
  // a window that shows progress otherwise than by the caption; may be left
  // empty.
  void (*showProgress)(void* context, int percent) = nullptr;
};

// Makes `port` the window the core talks to (nullptr: none). The record must
// outlive its use; it is not copied.
void installWindowPort(const WindowPort* port);

// The operations, through the installed port.
void setCaption(const char* text);
// readBox gives the box's text cut to its first kBoxTextBytes bytes (never
// inside a character), NUL-terminated.
void readBox(BoxId box, char text[kBoxTextBytes + 1]);
void writeBox(BoxId box, const char* text);
void showMessage(const char* text, const char* title);
void requestRepaint();
void showProgress(int percent);
