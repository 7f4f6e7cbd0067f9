// The Orvalis window: the four buttons, the two number boxes, the labels and
// the preview, in one fixed-size window. It turns every click, box change
// and file drop into one command handler, and it is the window the core
// talks to through the WindowPort it installs.
#pragma once

#include <QString>
#include <QWidget>

#include "core/app_state.h"
#include "core/window_port.h"

// The program's name on the desktop: its menu entry, icon and metainfo.
inline constexpr char kDesktopId[] = ORVALIS_APP_ID;

class BoxEdit;
class PreviewView;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class QPaintEvent;
class QPushButton;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The WindowPort operations.
  void showCaption(const char* text);
  void readBoxText(BoxId box, std::string* text) const;
  void writeBoxText(BoxId box, const char* text);
  void showMessageBox(const char* text, const char* title);
  void repaintNow();

  // Path of the first local file among the dropped data, "" when none.
  static QString firstLocalFile(const QMimeData* data);

  // Takes `path` as a dropped file: refused (false) while a handler runs or
  // another file waits; otherwise the drop handler runs once the event loop
  // is next idle, so whoever offered the file gets its answer at once.
  bool takeDroppedFile(const QString& path);

  // Asks for a drawing with the platform's file dialog, which starts in the
  // folder of the file taken last; the chosen file is taken as dropped.
  void openWithDialog();

  // "Save heights as…": asks for a file with the platform's file dialog,
  // its filters the formats the build writes (the one chosen last first
  // selected, the drawing's name with its ending suggested), and writes
  // the heights there in the chosen format, replaced whole or not at all.
  // Before a Convert no dialog opens: Save's own caption says why.
  void saveHeightsWithDialog();

  // Whether a handler runs now or a taken file still waits for its turn.
  bool busy() const { return running_ > 0 || waiting_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void convertClicked();
  void saveClicked();
  void fixClicked();
  void autoClicked();
  void verticalScaleChanged();
  void gridChanged();

 private:
  QPushButton* addButton(int id, const char* name, const char* text, QRect geometry);
  BoxEdit* addBox(int id, const char* name, const char* text, QRect geometry);
  BoxEdit* box(BoxId id) const;
  int askBox(const char* text, const char* title, int buttons);
  // Runs a command handler, counted as running while it does; a long one
  // shows the busy pointer meanwhile.
  void runHandler(CommandResult (*handler)());
  void runLongHandler(CommandResult (*handler)());
  // The drop handler for the file taken last.
  void runWaitingDrop();

  BoxEdit* verticalScaleBox_ = nullptr;
  BoxEdit* gridBox_ = nullptr;
  PreviewView* preview_ = nullptr;
  WindowPort port_;
  int running_ = 0;       // depth of handlers running now (>1 when nested)
  bool waiting_ = false;  // a taken file waits for its drop handler
  QString waitingPath_;
  QString lastFolder_;  // of the file taken last
  int heightsFormat_ = 0;  // index of the format "Save heights as…" chose last
};
