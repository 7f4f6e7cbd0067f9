// The Orvalis window program on Windows.
#include <windows.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/system_io.h"
#include "preview/canvas.h"
#include "win32/main_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  resetAppState();
  const HWND window = createMainWindow(instance);
  if (window == nullptr) return 1;
  // The canvas shows its background before the window appears.
  redrawWireframes(1);
  ShowWindow(window, show);
  UpdateWindow(window);
  // A drawing named on the command line (as "Open with" names it) is taken
  // as if it had been dropped; of several, the first.
  const std::vector<std::string> arguments = commandLineArguments(0, nullptr);
  if (arguments.size() > 1) openNamedDrawing(window, arguments[1]);
  return runMessageLoop();
}
