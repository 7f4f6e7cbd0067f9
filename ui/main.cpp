// The Orvalis window program.
#include <QApplication>
#include <csignal>

#include "core/app_state.h"
#include "preview/canvas.h"
#include "ui/command_line.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  const CommandLine line = readCommandLine(argc, argv);
  if (line.action != CommandLine::OpenWindow) return answerWithoutWindow(line);

  std::signal(SIGXFSZ, SIG_IGN);  // a file size limit fails the write (EFBIG) instead
  QApplication application(argc, argv);
  // Lets the desktop match the window with the program's menu entry.
  QGuiApplication::setDesktopFileName(kDesktopId);
  resetAppState();
  MainWindow window;
  // The canvas shows its background before the window appears.
  redrawWireframes(1);
  window.show();
  if (!line.drawing.empty()) openNamedDrawing(&window, line.drawing);
  return application.exec();
}
