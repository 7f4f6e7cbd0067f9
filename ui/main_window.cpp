#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "app/commands.h"
#include "app/save_targets.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "ui/box_edit.h"
#include "ui/opaque_text.h"
#include "ui/preview_view.h"

namespace {

// The client area: the preview at (3, 23) with a small black rim around it.
constexpr QSize kClientSize(524, 284);
constexpr QPoint kWindowPosition(80, 80);
constexpr QPoint kPreviewPosition(3, 23);

const char kCredit[] = "© Orvalis developers";

constexpr QPoint kScaleLabelPosition(265, 4);
constexpr QPoint kGridLabelPosition(35, 4);
const QColor kLabelColour(208, 160, 0);

// The Open command: in the window's context menu and on Ctrl+O.
const char kOpenAction[] = "Dxfデータを開く...";
const char kOpenTitle[] = "Dxfデータを開く";
const char kOpenFilters[] = "Dxfデータ (*.dxf *.DXF);;すべてのファイル (*)";

// The Save heights as… command: in the context menu after Open, and on
// Ctrl+Shift+S. Its dialog offers the formats the build writes, the 16-bit
// ones first: what terrain tools and engines take.
const char kSaveHeightsAction[] = "Save heights as…";
const char kSaveHeightsTitle[] = "Save heights as";
struct HeightsFormat {
  OutputKind kind;
  const char* filter;
};
constexpr HeightsFormat kHeightsFormats[] = {
    {OutputKind::kPng, "16-bit PNG (*.png)"},        {OutputKind::kRawLevels, "RAW 16-bit (*.r16)"},
    {OutputKind::kGeoTiff, "float GeoTIFF (*.tif)"}, {OutputKind::kTerrain, "Terragen (*.ter)"},
    {OutputKind::kBitmap, "24-bit BMP (*.bmp)"},
};

// The formats of kHeightsFormats that this build writes.
std::vector<HeightsFormat> builtHeightsFormats() {
  std::vector<HeightsFormat> formats;
  for (const HeightsFormat& f : kHeightsFormats)
    if (outputKindBuilt(f.kind)) formats.push_back(f);
  return formats;
}

// Counts a handler as running for as long as the object lives.
class Running {
 public:
  explicit Running(int* depth) : depth_(depth) { ++*depth_; }
  ~Running() { --*depth_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  int* depth_;
};

// Shows `shape` over every window of the program for as long as the object
// lives, over whatever pointer was shown before.
class PointerOverride {
 public:
  explicit PointerOverride(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
  ~PointerOverride() { QGuiApplication::restoreOverrideCursor(); }
  PointerOverride(const PointerOverride&) = delete;
  PointerOverride& operator=(const PointerOverride&) = delete;
};

MainWindow* windowOf(void* context) {
  return static_cast<MainWindow*>(context);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent,
              // A title bar with a close box only: no minimise, maximise or sizing.
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromUtf8(kTextInitialCaption) + QString::fromUtf8(kCredit));
  setFixedSize(kClientSize);
  move(kWindowPosition);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  setWindowIcon(QIcon(QStringLiteral(":/" ORVALIS_APP_ID ".svg")));

  // Ctrl+O anywhere in the window, and the same command in its context menu
  // (right button, or the menu key) for those who look for it there.
  auto* open = new QAction(QString::fromUtf8(kOpenAction), this);
  open->setObjectName("openAction");
  open->setShortcut(QKeySequence::Open);
  open->setShortcutContext(Qt::WindowShortcut);
  connect(open, &QAction::triggered, this, &MainWindow::openWithDialog);
  addAction(open);
  auto* saveHeights = new QAction(QString::fromUtf8(kSaveHeightsAction), this);
  saveHeights->setObjectName("saveHeightsAction");
  saveHeights->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  saveHeights->setShortcutContext(Qt::WindowShortcut);
  connect(saveHeights, &QAction::triggered, this, &MainWindow::saveHeightsWithDialog);
  addAction(saveHeights);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // Created in the order of their identifiers' table; it is also the tab order.
  QPushButton* convert = addButton(kCommandConvert, "convertButton", "Convert", {109, 2, 80, 20});
  QPushButton* save = addButton(kCommandSave, "saveButton", "Save", {450, 2, 70, 20});
  QPushButton* fix = addButton(kCommandFix, "fixButton", "FIX", {210, 2, 35, 20});
  QPushButton* automatic = addButton(kCommandAutoVertical, "autoButton", "A", {421, 3, 18, 18});
  verticalScaleBox_ = addBox(kCommandVerticalScale, "verticalScaleBox", "1", {370, 2, 50, 19});
  gridBox_ = addBox(kCommandGrid, "gridBox", "2", {10, 2, 20, 19});
  preview_ = new PreviewView(this);
  preview_->setObjectName("preview");
  preview_->move(kPreviewPosition);

  connect(convert, &QPushButton::clicked, this, &MainWindow::convertClicked);
  connect(save, &QPushButton::clicked, this, &MainWindow::saveClicked);
  connect(fix, &QPushButton::clicked, this, &MainWindow::fixClicked);
  connect(automatic, &QPushButton::clicked, this, &MainWindow::autoClicked);
  // A box's handler runs on every change of its text and whenever it gains
  // or loses the focus; the handlers re-read the whole box each time.
  connect(verticalScaleBox_, &QLineEdit::textChanged, this, &MainWindow::verticalScaleChanged);
  connect(verticalScaleBox_, &BoxEdit::focusChanged, this, &MainWindow::verticalScaleChanged);
  connect(gridBox_, &QLineEdit::textChanged, this, &MainWindow::gridChanged);
  connect(gridBox_, &BoxEdit::focusChanged, this, &MainWindow::gridChanged);

  // The window itself holds the focus until the user picks a control, so
  // that showing it does not run a box's handler.
  setFocus();

  port_.context = this;
  port_.setCaption = [](void* c, const char* text) { windowOf(c)->showCaption(text); };
  port_.readBox = [](void* c, BoxId id, std::string* text) { windowOf(c)->readBoxText(id, text); };
  port_.writeBox = [](void* c, BoxId id, const char* text) { windowOf(c)->writeBoxText(id, text); };
  port_.showMessage = [](void* c, const char* text, const char* title) {
    windowOf(c)->showMessageBox(text, title);
  };
  port_.requestRepaint = [](void* c) { windowOf(c)->repaintNow(); };
  installWindowPort(&port_);
}

MainWindow::~MainWindow() {
  installWindowPort(nullptr);
  // Destroying the children takes the focus from a box; nothing may run then.
  disconnect(verticalScaleBox_, nullptr, this, nullptr);
  disconnect(gridBox_, nullptr, this, nullptr);
}

QPushButton* MainWindow::addButton(int id, const char* name, const char* text, QRect geometry) {
  auto* button = new QPushButton(QString::fromUtf8(text), this);
  button->setObjectName(name);
  button->setProperty("controlId", id);
  button->setGeometry(geometry);
  return button;
}

BoxEdit* MainWindow::addBox(int id, const char* name, const char* text, QRect geometry) {
  auto* edit = new BoxEdit(QString::fromUtf8(text), this);
  edit->setObjectName(name);
  edit->setProperty("controlId", id);
  edit->setGeometry(geometry);
  return edit;
}

BoxEdit* MainWindow::box(BoxId id) const {
  return id == gridBox ? gridBox_ : verticalScaleBox_;
}

void MainWindow::showCaption(const char* text) {
  setWindowTitle(QString::fromUtf8(text));
  // A long Convert does not return to the event loop, so let the window
  // system have the new title now. User input (clicks, keys, the close box)
  // waits for the loop, so no handler starts inside the running one; drops
  // arrive regardless and are refused while a handler runs.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::readBoxText(BoxId id, std::string* text) const {
  *text = box(id)->text().toStdString();
}

void MainWindow::writeBoxText(BoxId id, const char* text) {
  BoxEdit* edit = box(id);
  const QString now = QString::fromUtf8(text);
  if (edit->text() == now) {
    // No change means no textChanged, but a write always runs the handler.
    if (id == gridBox) {
      gridChanged();
    } else {
      verticalScaleChanged();
    }
    return;
  }
  edit->replaceText(now);
}

void MainWindow::showMessageBox(const char* text, const char* title) {
  askBox(text, title, QMessageBox::Ok);
}

int MainWindow::askBox(const char* text, const char* title, int buttons) {
  // The box waits for the user, so it shows the normal pointer even when it
  // opens inside a long handler.
  const PointerOverride normal(Qt::ArrowCursor);
  QMessageBox message(QMessageBox::NoIcon, QString::fromUtf8(title), QString::fromUtf8(text),
                      QMessageBox::StandardButtons(buttons), this);
  message.setTextFormat(Qt::PlainText);
  return message.exec();
}

void MainWindow::repaintNow() {
  // Synchronous: the canvas may change again before the handler returns.
  // Repainting the window does not repaint its children, so the preview
  // is repainted in its own right.
  repaint();
  preview_->repaint();
}

QString MainWindow::firstLocalFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return QString();
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  drawOpaqueText(&painter, kScaleLabelPosition, QString::fromUtf8(kTextScaleVertical), kLabelColour,
                 Qt::black);
  drawOpaqueText(&painter, kGridLabelPosition, QString::fromUtf8(kTextGridLabel), kLabelColour,
                 Qt::black);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy() && !firstLocalFile(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void MainWindow::dropEvent(QDropEvent* event) {
  // Only the file is taken here: the drag source hears that the drop worked
  // as soon as this returns, not after a long load or a refusal's box.
  if (takeDroppedFile(firstLocalFile(event->mimeData()))) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

bool MainWindow::takeDroppedFile(const QString& path) {
  if (busy() || path.isEmpty()) return false;
  waiting_ = true;
  waitingPath_ = path;
  lastFolder_ = QFileInfo(path).absolutePath();
  QMetaObject::invokeMethod(this, &MainWindow::runWaitingDrop, Qt::QueuedConnection);
  return true;
}

void MainWindow::openWithDialog() {
  if (busy()) return;
  QString path;
  {
    // No drop is taken while the dialog is open.
    const Running running(&running_);
    path = QFileDialog::getOpenFileName(this, QString::fromUtf8(kOpenTitle), lastFolder_,
                                        QString::fromUtf8(kOpenFilters));
  }
  if (!path.isEmpty()) takeDroppedFile(path);
}

void MainWindow::saveHeightsWithDialog() {
  if (busy()) return;
  const std::vector<HeightsFormat> formats = builtHeightsFormats();
  QStringList filters;
  for (const HeightsFormat& f : formats) filters << QString::fromUtf8(f.filter);
  const HeightsFormat& last = formats[static_cast<size_t>(heightsFormat_)];
  QString filter = filters[heightsFormat_];
  QString path;
  {
    // No drop is taken while the dialog is open.
    const Running running(&running_);
    if (checkSaveReady().status != Status::kOk) return;
    SaveRequest suggested;
    suggested.kinds = {last.kind};
    const QString name = QFile::decodeName(saveTargets(app.filePath, suggested)[0].path.c_str());
    path = QFileDialog::getSaveFileName(this, QString::fromUtf8(kSaveHeightsTitle), name,
                                        filters.join(";;"), &filter);
  }
  if (path.isEmpty()) return;
  heightsFormat_ = std::max(0, static_cast<int>(filters.indexOf(filter)));
  const QByteArray file = QFile::encodeName(path);
  const PointerOverride busyPointer(Qt::WaitCursor);
  const Running running(&running_);
  onSaveHeightsAs(file.constData(), formats[static_cast<size_t>(heightsFormat_)].kind);
}

void MainWindow::runWaitingDrop() {
  if (running_ > 0) {
    // Reached from inside a handler that lets the window system in (its
    // captions do): the file waits until that handler has ended.
    QMetaObject::invokeMethod(this, &MainWindow::runWaitingDrop, Qt::QueuedConnection);
    return;
  }
  const QByteArray path = QFile::encodeName(waitingPath_);
  const Running running(&running_);
  waiting_ = false;
  const PointerOverride busyPointer(Qt::WaitCursor);
  onFileDropped(path.constData());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy() || askBox(kTextQuitQuestion, kTextQuitTitle, QMessageBox::Ok | QMessageBox::Cancel) !=
                    QMessageBox::Ok) {
    event->ignore();
    return;
  }
  // Releases the face table and the grid, and also clears the flags the
  // handlers check, so that nothing still to come while the window goes
  // (a box losing the focus) can reach a released block.
  resetAppState();
  event->accept();
}

void MainWindow::runHandler(CommandResult (*handler)()) {
  const Running running(&running_);
  handler();  // the window shows the outcome itself: captions and message boxes
}

void MainWindow::runLongHandler(CommandResult (*handler)()) {
  const PointerOverride busyPointer(Qt::WaitCursor);
  runHandler(handler);
}

void MainWindow::convertClicked() {
  runLongHandler(onConvert);
}

void MainWindow::saveClicked() {
  runLongHandler(onSave);
}

void MainWindow::fixClicked() {
  runLongHandler(onFix);
}

void MainWindow::autoClicked() {
  runLongHandler(onAutoVertical);
}

void MainWindow::verticalScaleChanged() {
  runHandler(onVerticalScaleEdit);
}

void MainWindow::gridChanged() {
  runHandler(onGridEdit);
}
