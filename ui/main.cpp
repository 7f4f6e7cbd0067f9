// The Orvalis window program.
#include <QApplication>

#include "core/app_state.h"
#include "preview/canvas.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  resetAppState();
  MainWindow window;
  // The canvas shows its background before the window appears.
  redrawWireframes(1);
  window.show();
  return application.exec();
}
