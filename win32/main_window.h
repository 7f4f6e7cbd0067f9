// The Orvalis window on Windows: one fixed-size window with the four
// buttons, the two number boxes, the labels and the preview. Its window
// procedure turns every click, box notification and file drop into one
// command handler, and it is the window the core talks to through the
// WindowPort it installs. Every call is a wide one: texts are UTF-8 inside
// Orvalis and UTF-16 at the window.
#pragma once

#include <windows.h>

#include <string>

// The program's resources (win32/orvalis.rc.in): its icon, by number.
constexpr int kIconResource = 1;

// Registers the window class (once per process) and creates the main window
// with its six controls, hidden, accepting dropped files and installed as
// the core's WindowPort. Returns the window, or nullptr when it could not be
// made. The port is uninstalled when the window is destroyed.
HWND createMainWindow(HINSTANCE instance);

// Takes the file at `path` (UTF-8; made absolute as a drop names it) as if
// it had been dropped on the window. Returns true when the drawing was
// taken, false when it was refused (its message box has been shown and
// closed) or a handler was still running.
bool openNamedDrawing(HWND window, const std::string& path);

// Gets and dispatches messages until the window has been destroyed; then
// releases the face table and the grid. Returns the quit message's code.
int runMessageLoop();
