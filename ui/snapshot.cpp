// orvalis-snapshot: renders the Orvalis window after a sequence of user
// actions into a PNG, on the offscreen platform, so that anyone can see what
// a user would see. The caption is drawn as a strip above the window (there
// is no title bar off screen), and every message box that opened is drawn
// below it as it looked.
//
//   orvalis-snapshot OUT.png 'drop=PATH;grid=TEXT;vscale=TEXT;fix;convert;auto;save'
//
// Steps run left to right: drop a file, type into the grid or the
// vertical-scale box (click into it, select all, type), press a button.
// Message boxes are answered with OK. Exit status 0, or 2 for a bad
// command line or an unwritable picture.
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextStream>
#include <algorithm>

#include "core/app_state.h"
#include "preview/canvas.h"
#include "ui/main_window.h"
#include "ui/window_driver.h"

namespace {

void typeInto(QLineEdit* box, const QString& text) {
  box->setFocus(Qt::MouseFocusReason);
  box->selectAll();
  // One character at a time, as keys arrive, so a full box refuses the rest.
  for (QChar c : text) box->insert(QString(c));
}

void press(QPushButton* button) {
  button->setFocus(Qt::MouseFocusReason);
  button->click();
}

// Runs one step; false when it is not one of the known steps.
bool runStep(MainWindow* window, const QString& step) {
  const qsizetype equals = step.indexOf('=');
  const QString name = step.left(equals).trimmed();
  const QString value = equals < 0 ? QString() : step.mid(equals + 1);
  if (equals >= 0 && name == "drop") {
    // A refused drop is part of what the picture shows, not a failed step.
    dropFilesOnto(window, {value});
    return true;
  }
  if (equals >= 0 && name == "grid") {
    typeInto(window->findChild<QLineEdit*>("gridBox"), value);
    return true;
  }
  if (equals >= 0 && name == "vscale") {
    typeInto(window->findChild<QLineEdit*>("verticalScaleBox"), value);
    return true;
  }
  static const struct {
    const char* step;
    const char* button;
  } kButtons[] = {
      {"fix", "fixButton"},
      {"convert", "convertButton"},
      {"auto", "autoButton"},
      {"save", "saveButton"},
  };
  for (const auto& b : kButtons) {
    if (equals < 0 && name == b.step) {
      press(window->findChild<QPushButton*>(b.button));
      return true;
    }
  }
  return false;
}

// `body` below a strip that shows `title` the way a title bar would.
QImage withTitle(const QString& title, const QImage& body) {
  const QFontMetrics metrics(QApplication::font());
  const int strip = metrics.height() + 8;
  QImage picture(std::max(body.width(), metrics.horizontalAdvance(title) + 12),
                 strip + body.height(), QImage::Format_RGB32);
  picture.fill(QColor(128, 128, 128));
  QPainter painter(&picture);
  painter.fillRect(0, 0, picture.width(), strip, QColor(222, 222, 222));
  painter.setFont(QApplication::font());
  painter.setPen(Qt::black);
  painter.drawText(6, 4 + metrics.ascent(), title);
  painter.drawImage(0, strip, body);
  return picture;
}

// The pictures one below the other, 8 pixels apart.
QImage stack(const QList<QImage>& pictures) {
  int width = 0;
  int height = 0;
  for (const QImage& p : pictures) {
    width = std::max(width, p.width());
    height += p.height() + 8;
  }
  QImage all(width, height - 8, QImage::Format_RGB32);
  all.fill(QColor(128, 128, 128));
  QPainter painter(&all);
  int y = 0;
  for (const QImage& p : pictures) {
    painter.drawImage(0, y, p);
    y += p.height() + 8;
  }
  return all;
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTextStream err(stderr);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 2 || args.size() > 3) {
    err << "usage: orvalis-snapshot OUT.png "
           "['drop=PATH;grid=TEXT;vscale=TEXT;fix;convert;auto;save']\n";
    return 2;
  }

  resetAppState();
  MainWindow window;
  redrawWireframes(1);
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();

  MessageBoxAnswerer answerer(QMessageBox::Ok);
  const QStringList steps = args.size() == 3 ? args[2].split(';') : QStringList();
  for (const QString& step : steps) {
    if (step.trimmed().isEmpty()) continue;
    if (!runStep(&window, step)) {
      err << "unknown step: " << step << "\n";
      return 2;
    }
    // A dropped file is loaded once the loop is idle.
    do {
      QCoreApplication::processEvents();
    } while (window.busy());
  }

  QTextStream out(stdout);
  out << "caption: " << window.windowTitle() << "\n";
  QList<QImage> pictures = {withTitle(window.windowTitle(), window.grab().toImage())};
  for (const MessageBoxAnswerer::Seen& box : answerer.seen()) {
    out << "message (" << box.title << "): " << box.text.trimmed() << "\n";
    pictures.append(withTitle(box.title, box.picture));
  }
  const QImage picture = stack(pictures);
  if (!picture.save(args[1], "PNG")) {
    err << "cannot write " << args[1] << "\n";
    return 2;
  }
  return 0;
}
