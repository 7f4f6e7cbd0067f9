/*
 * Drives the real MainWindow through Qt Test. Each test starts from resetAppState and a freshly
 * shown, active window over an empty temporary folder. It then acts through clicks, keys, drops,
 * port calls and command-line parsing, and checks the global app state, captions, message boxes
 * and grabbed pixels. Drops are handled only after the drop event returns, so tests call
 * waitUntilIdle before reading results. Modal file dialogs are answered by polling timers and
 * message boxes by a MessageBoxAnswerer. Pixel checks rely on the fixed window layout held in the
 * constants below.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <functional>
#include <memory>

#include "app/save_targets.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "core/window_port.h"
#include "preview/canvas.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"
#include "ui/command_line.h"
#include "ui/window_driver.h"

namespace {

// Colours and rectangles the pixel checks look for. The two views are the 257-pixel halves of the
// preview widget, which is checked at (3, 23, 516, 257).
const QColor kLabelColour(208, 160, 0);
const QColor kHintColour(240, 160, 0);
const QColor kWireRed(255, 60, 60);      // a line on the background grey
const QColor kHeightZero(0, 0, 60);      // height view, value 0
const QColor kHeightAbove(255, 0, 255);  // height view, value above 255
const QRect kLeftView(3, 23, 257, 257);  // in client coordinates
const QRect kRightView(262, 23, 257, 257);

QString text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Exact match only. The area is first clipped to the image, so a rectangle reaching past its edge
// reads no pixel outside it.
bool hasColour(const QImage& image, const QRect& area, QColor colour) {
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

// The sum of the channel differences: (208,160,0) against (200,150,10) gives 8 + 10 + 10 = 28.
int distance(QColor a, QColor b) {
  return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Whether text in `ink` shows in `area`: a pixel near the ink colour (glyph
// edges are blended with the background, and thin strokes are all edge).
bool hasInk(const QImage& image, const QRect& area, QColor ink) {
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      // A pixel counts as ink below a summed difference of 120, so blended edge pixels near the
      // colour still match.
      if (distance(image.pixelColor(x, y), ink) < 120) return true;
    }
  }
  return false;
}

// A square pyramid 10 wide and 4 high on the plane z = 0: its rim converts to
// height 0, its top to more than grey 255.
std::string pyramid() {
  const Corner a{0, 0, 0}, b{10, 0, 0}, c{10, 10, 0}, d{0, 10, 0}, top{5, 5, 4};
  return dxfWithFaces(
      {triangle(a, b, top), triangle(b, c, top), triangle(c, d, top), triangle(d, a, top)});
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  // Returns false so the paint still reaches the widget; the filter only counts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// Qt Test runs the private slots in declaration order, calling init before each test and cleanup
// after it.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void controlsHaveTheirPlacesAndTexts();
  void windowIsFixedWithCloseBoxOnly();
  void labelsAndDropHintArePaintedFromTheirTopLeft();
  void previewShowsCanvasOneToOne();
  void portOperationsReachTheWindow();
  void droppedDrawingShowsWireframes();
  void refusedDropShowsItsMessage();
  void dropsOfNoLocalFileAreIgnored();
  void dropReturnsBeforeTheDrawingIsLoaded();
  void dropWhileAHandlerRunsIsRefused();
  void longHandlersShowTheBusyPointer();
  void commandLineIsReadBeforeAnyWindow();
  void drawingArgumentsNameLocalFiles();
  void drawingNamedAtStartIsTakenAsADrop();
  void openDialogTakesTheChosenFileAsADrop();
  void windowShowsTheDesktopIcon();
  void convertShowsCaptionsAndHeightView();
  void fixShowsTheFixedScale();
  void autoFitsTheVerticalScale();
  void typingRunsTheBoxHandlers();
  void boxesTakeNoMoreTypingThanFits();
  void focusInAndOutRunTheBoxHandler();
  void saveWritesBothFiles();
  void saveHeightsAsWritesTheChosenFormat();
  void closeWithCancelKeepsEverything();
  // Last: once the window has closed for good the application quits.
  void closeWithOkReleasesTheDrawingAndQuits();

 private:
  QPushButton* button(const char* name) { return window_->findChild<QPushButton*>(name); }
  QLineEdit* lineEdit(const char* name) { return window_->findChild<QLineEdit*>(name); }
  // grab renders the window into a pixmap, so the checks see what the window paints, whatever the
  // screen shows.
  QImage picture() { return window_->grab().toImage(); }
  void dropPyramid();
  void waitUntilIdle();
  void renewWindow();
  void convert();
  void typeInto(const char* box, const QString& keys);

  // Both are recreated for each test by init and released by cleanup.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::init() {
  // The state is reset first, so the new window is built over the initial values.
  resetAppState();
  dir_ = std::make_unique<TempDir>();
  window_ = std::make_unique<MainWindow>();
  redrawWireframes(1);
  window_->show();
  window_->activateWindow();
  // Key clicks and focus changes in the tests need the window to be active.
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// A fresh start: a new window over the initial state.
void MainWindowTest::renewWindow() {
  // The old window goes before the state is reset and a new one built; the temporary folder stays
  // the same.
  window_.reset();
  resetAppState();
  window_ = std::make_unique<MainWindow>();
  redrawWireframes(1);
  window_->show();
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void MainWindowTest::cleanup() {
  // The reverse of init: window, then folder, then state.
  window_.reset();
  dir_.reset();
  resetAppState();
}

void MainWindowTest::dropPyramid() {
  const std::string path = dir_->file("pyramid.dxf");
  QVERIFY(writeFileBytes(path, pyramid()));
  // The drop only queues the file, and waitUntilIdle lets it load. The check that loaded is 1
  // holds only for the first load after a reset.
  QVERIFY(dropFilesOnto(window_.get(), {QString::fromStdString(path)}));
  waitUntilIdle();
  QCOMPARE(app.loaded, 1);
}

// Lets the event loop run until no handler runs and no dropped file waits.
void MainWindowTest::waitUntilIdle() {
  // QTRY_VERIFY keeps processing events until the condition holds, or fails the test when its
  // timeout runs out.
  QTRY_VERIFY(!window_->busy());
}

void MainWindowTest::convert() {
  QTest::mouseClick(button("convertButton"), Qt::LeftButton);
  // The same rule as in dropPyramid: converted must be 1, so this helper is used once per reset.
  QCOMPARE(app.converted, 1);
}

void MainWindowTest::typeInto(const char* box, const QString& keys) {
  QLineEdit* edit = lineEdit(box);
  // The click gives the box the focus, and selecting all makes the typed keys replace the whole
  // text; with no keys the text is left selected.
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, keys);
}

void MainWindowTest::controlsHaveTheirPlacesAndTexts() {
  // Each control has its object name, its controlId property, whether it is a line edit (box) or a
  // push button, its initial text, and its geometry relative to the window.
  const struct {
    const char* name;
    int id;
    bool box;
    const char* text;
    QRect geometry;
  } kControls[] = {
      {"convertButton", 1, false, "Convert", {109, 2, 80, 20}},
      {"saveButton", 3, false, "Save", {450, 2, 70, 20}},
      {"fixButton", 5, false, "FIX", {210, 2, 35, 20}},
      {"autoButton", 4, false, "A", {421, 3, 18, 18}},
      {"verticalScaleBox", 2, true, "1", {370, 2, 50, 19}},
      {"gridBox", 6, true, "2", {10, 2, 20, 19}},
  };
  for (const auto& c : kControls) {
    QWidget* control = window_->findChild<QWidget*>(c.name);
    QVERIFY2(control != nullptr, c.name);
    QCOMPARE(control->parentWidget(), window_.get());
    QCOMPARE(control->property("controlId").toInt(), c.id);
    QCOMPARE(control->geometry(), c.geometry);
    QVERIFY(control->isVisible());
    if (c.box) {
      auto* edit = qobject_cast<QLineEdit*>(control);
      QVERIFY2(edit != nullptr, c.name);
      QCOMPARE(edit->text(), text(c.text));
      // Only the horizontal bits are compared, so any vertical alignment passes.
      QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    } else {
      auto* push = qobject_cast<QPushButton*>(control);
      QVERIFY2(push != nullptr, c.name);
      QCOMPARE(push->text(), text(c.text));
    }
  }
  QWidget* preview = window_->findChild<QWidget*>("preview");
  QVERIFY(preview != nullptr);
  // Both views side by side: 257 + 2 separator columns + 257 = 516 pixels, starting at x = 3.
  QCOMPARE(preview->geometry(), QRect(3, 23, 516, 257));
}

void MainWindowTest::windowIsFixedWithCloseBoxOnly() {
  // Equal minimum and maximum sizes keep the window from being resized.
  QCOMPARE(window_->size(), QSize(524, 284));
  QCOMPARE(window_->minimumSize(), QSize(524, 284));
  QCOMPARE(window_->maximumSize(), QSize(524, 284));
  QCOMPARE(window_->pos(), QPoint(80, 80));
  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  const QString caption = window_->windowTitle();
  QVERIFY(caption.startsWith(text(kTextInitialCaption)));
  QVERIFY(caption.size() > text(kTextInitialCaption).size());  // the credit line
  const QImage image = picture();
  QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
  QCOMPARE(image.pixelColor(523, 283), QColor(Qt::black));
  QCOMPARE(image.pixelColor(300, 12), QColor(Qt::black));  // inside the label's opaque cell
}

void MainWindowTest::labelsAndDropHintArePaintedFromTheirTopLeft() {
  // Each text has the expected top-left corner, the width its ink may take and its colour; the
  // height is one font line.
  const struct {
    const char* name;
    QPoint topLeft;
    int width;
    QColor ink;
  } kTexts[] = {
      {"Scale Vertical", {265, 4}, 100, kLabelColour},
      {"x 256+1", {35, 4}, 70, kLabelColour},
      {"left hint", {60, 120}, 190, kHintColour},
      {"right hint", {263, 120}, 190, kHintColour},
  };
  const QImage image = picture();
  const int lineHeight = window_->fontMetrics().height();
  for (const auto& t : kTexts) {
    // The cell is one line box starting at the corner, and ink must show inside it. The two checks
    // below rule out a text drawn higher (placed by its baseline) or further left.
    const QRect cell(t.topLeft, QSize(t.width, lineHeight));
    QVERIFY2(hasInk(image, cell, t.ink), t.name);
    // Nothing above or left of the corner: placed by the top, not the baseline.
    QVERIFY2(!hasInk(image, cell.translated(0, -lineHeight), t.ink), t.name);
    // A strip 4 pixels wide, directly left of the corner, one line high.
    QVERIFY2(!hasInk(image, QRect(t.topLeft.x() - 4, t.topLeft.y(), 4, lineHeight), t.ink), t.name);
  }

  dropPyramid();
  // Once a drawing is loaded, neither view paints its hint.
  QVERIFY(!hasInk(picture(), kLeftView.united(kRightView), kHintColour));
}

void MainWindowTest::previewShowsCanvasOneToOne() {
  // Pixel (0, 0) of the canvas is the bottom-left corner; bytes are BGR.
  unsigned char* bottomLeft = previewCanvas.pixels;
  // Row 256 is the canvas's top row and column 515 its last, since the preview is 516 by 257
  // pixels and rows count from the bottom.
  unsigned char* topRight = previewCanvas.pixels + 256 * kCanvasRowBytes + 515 * 3;
  bottomLeft[0] = 10, bottomLeft[1] = 20, bottomLeft[2] = 30;
  topRight[0] = 40, topRight[1] = 50, topRight[2] = 60;
  requestRepaint();
  const QImage image = picture();
  // Canvas (0,0) shows at the preview's bottom-left, y = 23 + 256 = 279; the BGR bytes 10,20,30
  // read as RGB (30,20,10).
  QCOMPARE(image.pixelColor(3, 279), QColor(30, 20, 10));
  // Canvas (515,256) lands at the top-right, x = 3 + 515 = 518.
  QCOMPARE(image.pixelColor(518, 23), QColor(60, 50, 40));
  // Canvas pixel (0,256), left untouched, shows the background grey.
  QCOMPARE(image.pixelColor(3, 23), QColor(60, 60, 60));
  QCOMPARE(image.pixelColor(260, 100), QColor(Qt::black));  // separator
  QCOMPARE(image.pixelColor(261, 100), QColor(Qt::black));
  QCOMPARE(image.pixelColor(2, 100), QColor(Qt::black));  // rim left of the preview
  QCOMPARE(image.pixelColor(519, 100), QColor(Qt::black));
}

void MainWindowTest::portOperationsReachTheWindow() {
  // setCaption takes UTF-8, here with ideographic spaces, and the title shows it unchanged.
  setCaption("変換中　50  　　");
  QCOMPARE(window_->windowTitle(), text("変換中　50  　　"));

  // requestRepaint has painted the preview before it returns.
  PaintCounter counter;
  window_->findChild<QWidget*>("preview")->installEventFilter(&counter);
  requestRepaint();
  // Exactly one paint, delivered before requestRepaint returned.
  QCOMPARE(counter.paints, 1);

  // What writeBox stores and what readBox returns. The cases show a 15-byte limit that never
  // splits a UTF-8 character: é takes two bytes, so 14 + 2 = 16 drops it, while five three-byte
  // digits fill exactly 15.
  const struct {
    const char* name;
    const char* written;
    const char* read;
  } kReads[] = {
      {"short", "12.5", "12.5"},
      {"exactly 15 bytes", "123456789012345", "123456789012345"},
      {"longer", "1234567890123456789", "123456789012345"},
      {"cut before a character", "12345678901234é", "12345678901234"},
      {"all three-byte", "１２３４５６", "１２３４５"},
  };
  for (const auto& r : kReads) {
    writeBox(verticalScaleBox, r.written);
    QCOMPARE(lineEdit("verticalScaleBox")->text(), text(r.written));  // kept whole
    // One byte more than the limit, for the terminating null.
    char read[kBoxTextBytes + 1];
    readBox(verticalScaleBox, read);
    QVERIFY2(QByteArray(read) == QByteArray(r.read), r.name);
  }

  // Answers each message box with Ok and records what it saw.
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  showMessage("テスト\n", "題");
  QCOMPARE(answerer.seen().size(), 1);
  QCOMPARE(answerer.seen()[0].title, text("題"));
  QCOMPARE(answerer.seen()[0].text, text("テスト\n"));
  QCOMPARE(answerer.seen()[0].icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.seen()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

  // writeBox runs the box's handler before it returns, also for an unchanged text.
  dropPyramid();
  // 7 is a value no handler writes, so the comparison after it shows the handler ran; writing the
  // unchanged "2" still resets the value.
  app.gridMultiplier = 7;
  writeBox(gridBox, "2");
  QCOMPARE(app.gridMultiplier, 2);
  writeBox(gridBox, "3");
  QCOMPARE(app.gridMultiplier, 3);
}

void MainWindowTest::droppedDrawingShowsWireframes() {
  // Before any drop, the left view holds no wire colour.
  QVERIFY(!hasColour(picture(), kLeftView, kWireRed));
  const std::string other = dir_->file("notes.txt");
  QVERIFY(writeFileBytes(other, "not a drawing"));
  const std::string path = dir_->file("pyramid.dxf");
  QVERIFY(writeFileBytes(path, pyramid()));
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  // Dropped on the grid box, with a second file that would be refused.
  QVERIFY(dropFilesOnto(lineEdit("gridBox"),
                        {QString::fromStdString(path), QString::fromStdString(other)}));
  waitUntilIdle();
  QCOMPARE(app.loaded, 1);
  QCOMPARE(app.faceCount, 4);
  // Only the first file is taken: no refusal message appears for the text file, and the box keeps
  // its text, so nothing was pasted into it.
  QCOMPARE(answerer.seen().size(), 0);
  QCOMPARE(lineEdit("gridBox")->text(), text("2"));
  // After a load, the caption begins with the face count.
  QVERIFY(window_->windowTitle().startsWith("Fa:4  "));
  const QImage image = picture();
  QVERIFY(hasColour(image, kLeftView, kWireRed));
  QVERIFY(hasColour(image, kRightView, kWireRed));  // the elevation
}

void MainWindowTest::refusedDropShowsItsMessage() {
  const std::string path = dir_->file("notes.txt");
  // DXF content under a .txt name is refused all the same.
  QVERIFY(writeFileBytes(path, pyramid()));
  const QString caption = window_->windowTitle();
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  // Dropped on a button. The drop is taken, and the box opens only after the
  // drop event has returned.
  QVERIFY(dropFilesOnto(button("saveButton"), {QString::fromStdString(path)}));
  QCOMPARE(answerer.seen().size(), 0);
  waitUntilIdle();
  QCOMPARE(answerer.seen().size(), 1);
  QCOMPARE(answerer.seen()[0].title, text(kTextErrorTitle));
  QCOMPARE(answerer.seen()[0].text, text(kTextNotDxf));
  QCOMPARE(answerer.seen()[0].icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.seen()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(app.loaded, 0);
  QCOMPARE(window_->windowTitle(), caption);
  QVERIFY(window_->isVisible());
}

void MainWindowTest::dropsOfNoLocalFileAreIgnored() {
  const QString caption = window_->windowTitle();
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  QMimeData typed;
  typed.setText("/tmp/pyramid.dxf");
  // Plain text that names a path is not a file drop; false means the drop was not accepted.
  QVERIFY(!dropOnto(lineEdit("verticalScaleBox"), typed));
  QMimeData remote;
  remote.setUrls({QUrl("https://example.org/pyramid.dxf")});
  // A URL that is not a local file is refused too.
  QVERIFY(!dropOnto(window_.get(), remote));
  // The box still reads "1", so the dragged text was not inserted.
  QCOMPARE(lineEdit("verticalScaleBox")->text(), text("1"));
  QCOMPARE(window_->windowTitle(), caption);
  QCOMPARE(answerer.seen().size(), 0);
  QVERIFY(app.filePath.empty());
}

void MainWindowTest::dropReturnsBeforeTheDrawingIsLoaded() {
  const std::string path = dir_->file("pyramid.dxf");
  QVERIFY(writeFileBytes(path, pyramid()));
  const QString caption = window_->windowTitle();
  QSignalSpy captions(window_.get(), &QWidget::windowTitleChanged);
  QVERIFY(dropFilesOnto(window_.get(), {QString::fromStdString(path)}));
  // The drop has returned but the load is still pending: busy, nothing loaded, no caption change.
  QVERIFY(window_->busy());
  QCOMPARE(app.loaded, 0);
  QVERIFY(app.filePath.empty());
  QCOMPARE(captions.size(), 0);
  QCOMPARE(window_->windowTitle(), caption);
  // A second file offered before the first has been handled is refused.
  QVERIFY(!dropFilesOnto(window_.get(), {QString::fromStdString(path)}));
  // takeDroppedFile also refuses while the first file is pending.
  QVERIFY(!window_->takeDroppedFile(QString::fromStdString(path)));

  waitUntilIdle();
  QCOMPARE(app.loaded, 1);
  QCOMPARE(app.faceCount, 4);
  // Two caption changes: the wait text first, then the loaded caption.
  QCOMPARE(captions.size(), 2);
  QCOMPARE(captions[0].first().toString(), text(kTextPleaseWait));
  QVERIFY(window_->windowTitle().startsWith("Fa:4  "));
  // Now the window takes drops again.
  QVERIFY(window_->takeDroppedFile(QString::fromStdString(path)));
  // Lets the second load finish, so no load is pending when the test ends.
  waitUntilIdle();
}

void MainWindowTest::dropWhileAHandlerRunsIsRefused() {
  dropPyramid();
  const std::string second = dir_->file("second.dxf");
  QVERIFY(writeFileBytes(second, pyramid()));
  // Fires inside Convert, when its first caption lets the window system in.
  bool accepted = true;
  int convertedThen = -1;
  // A zero-delay timer runs at the next processing of events, which first happens inside
  // convert().
  QTimer::singleShot(0, this, [&] {
    convertedThen = app.converted;
    accepted = dropFilesOnto(window_.get(), {QString::fromStdString(second)});
  });
  convert();
  // 0 shows the timer fired during Convert, before its count rose.
  QCOMPARE(convertedThen, 0);
  QVERIFY(!accepted);
  // The loaded file is still the first one.
  QVERIFY(QString::fromStdString(app.filePath).endsWith("pyramid.dxf"));
  QCOMPARE(app.converted, 1);
}

void MainWindowTest::longHandlersShowTheBusyPointer() {
  const std::string polyline = dir_->file("lines.dxf");
  // An empty drawing with POLYLINE after its EOF; dropping this file ends in the polyline message
  // counted below.
  QVERIFY(writeFileBytes(polyline, dxfWithFaces({}) + "POLYLINE\r\n"));
  // The pointer over the window each time the handler shows something: a
  // caption, or the text it writes into the vertical-scale box (A).
  QList<int> pointers;
  // Records the override pointer's shape, or -1 when none is set, at each caption change or each
  // text change in the vertical-scale box.
  auto notePointer = [&pointers] {
    const QCursor* override = QGuiApplication::overrideCursor();
    pointers.append(override != nullptr ? override->shape() : -1);
  };
  connect(window_.get(), &QWidget::windowTitleChanged, this, notePointer);
  connect(lineEdit("verticalScaleBox"), &QLineEdit::textChanged, this, notePointer);
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  // The steps run in order and build on each other: Convert uses the dropped drawing, and Save
  // follows Convert.
  const struct {
    const char* name;
    std::function<void()> act;
    int messages;  // message boxes the handler shows
  } kHandlers[] = {
      {"drop", [this] { dropPyramid(); }, 0},
      {"convert", [this] { convert(); }, 0},
      {"auto", [this] { QTest::mouseClick(button("autoButton"), Qt::LeftButton); }, 0},
      {"fix", [this] { QTest::mouseClick(button("fixButton"), Qt::LeftButton); }, 0},
      {"save", [this] { QTest::mouseClick(button("saveButton"), Qt::LeftButton); }, 0},
      {"refused drop",
       [&] {
         QVERIFY(dropFilesOnto(window_.get(), {QString::fromStdString(polyline)}));
         waitUntilIdle();
       },
       1},
  };
  for (const auto& h : kHandlers) {
    pointers.clear();
    const qsizetype boxesBefore = answerer.seen().size();
    h.act();
    // At least one change must have been seen, or the pointer checks below would prove nothing.
    QVERIFY2(!pointers.isEmpty(), h.name);
    // Every visible change happened under the wait pointer.
    for (int pointer : pointers) QVERIFY2(pointer == Qt::WaitCursor, h.name);
    // The pointer is restored once the handler returns.
    QVERIFY2(QGuiApplication::overrideCursor() == nullptr, h.name);
    QCOMPARE(answerer.seen().size() - boxesBefore, h.messages);
    for (qsizetype i = boxesBefore; i < answerer.seen().size(); ++i) {
      // Message boxes appear with the ordinary arrow pointer.
      QCOMPARE(answerer.seen()[i].pointer, Qt::ArrowCursor);
    }
  }
  // The last box is the refused drop's polyline message.
  QCOMPARE(answerer.seen().last().text, text(kTextPolyline));
}

void MainWindowTest::commandLineIsReadBeforeAnyWindow() {
  // Each row gives the arguments after the program name, the expected action and the expected
  // drawing. The rows show that the first drawing wins and that help beats a later unknown option.
  // An earlier unknown option is a usage error, and --version keeps the drawing.
  const struct {
    QList<const char*> args;
    CommandLine::Action action;
    const char* drawing;
  } kLines[] = {
      {{}, CommandLine::OpenWindow, ""},
      {{"site.dxf"}, CommandLine::OpenWindow, "site.dxf"},
      {{"a.dxf", "b.dxf"}, CommandLine::OpenWindow, "a.dxf"},  // the first, as a drop
      {{"file:///tmp/a%20b.dxf"}, CommandLine::OpenWindow, "file:///tmp/a%20b.dxf"},
      {{"--help"}, CommandLine::ShowHelp, ""},
      {{"-h", "--bogus"}, CommandLine::ShowHelp, ""},
      {{"--version"}, CommandLine::ShowVersion, ""},
      {{"a.dxf", "--version"}, CommandLine::ShowVersion, "a.dxf"},
      {{"--bogus"}, CommandLine::UsageError, ""},
      {{"-x", "--help"}, CommandLine::UsageError, ""},
      {{"--help=1"}, CommandLine::UsageError, ""},
      {{"-reverse=1"}, CommandLine::UsageError, ""},
      {{"-platform"}, CommandLine::UsageError, ""},  // Qt's option without its value
      // Qt's own options pass with their values, in either spelling.
      {{"-platform", "offscreen", "a.dxf"}, CommandLine::OpenWindow, "a.dxf"},
      {{"--platform", "offscreen", "a.dxf"}, CommandLine::OpenWindow, "a.dxf"},
      {{"-style=fusion", "-reverse", "a.dxf"}, CommandLine::OpenWindow, "a.dxf"},
      // After "--" everything is a drawing; a lone "-" is one.
      {{"--", "--help"}, CommandLine::OpenWindow, "--help"},
      {{"-"}, CommandLine::OpenWindow, "-"},
  };
  for (const auto& l : kLines) {
    // argv[0] is the program name, as main would pass it.
    QList<const char*> argv = {"orvalis"};
    argv.append(l.args);
    const CommandLine line = readCommandLine(static_cast<int>(argv.size()), argv.data());
    const QByteArray name =
        QStringList(QList<QString>(l.args.begin(), l.args.end())).join(' ').toUtf8();
    QVERIFY2(line.action == l.action, name.constData());
    QVERIFY2(line.drawing == l.drawing, name.constData());
    // wrong is filled for usage errors and only for them.
    QVERIFY2(line.wrong.empty() == (l.action != CommandLine::UsageError), name.constData());
  }
}

void MainWindowTest::drawingArgumentsNameLocalFiles() {
  const QString here = QDir::currentPath();
  // Each row gives an argument and the local path expected, or a null QString when it names no
  // local file; relative names resolve against the current folder.
  const struct {
    const char* argument;
    QString path;
  } kArguments[] = {
      {"/tmp/site.dxf", "/tmp/site.dxf"},
      {"site.dxf", here + "/site.dxf"},
      {"../x/../site.dxf", QDir::cleanPath(here + "/../site.dxf")},
      {"file:///tmp/a%20b/site.dxf", "/tmp/a b/site.dxf"},
      {"FILE:///tmp/site.dxf", "/tmp/site.dxf"},
      {"/tmp/100%.dxf", "/tmp/100%.dxf"},  // not a URI
      {"sftp://host/site.dxf", QString()},
      {"https://example.org/site.dxf", QString()},
  };
  // Percent escapes are decoded only in file URIs, and the scheme matches regardless of case.
  for (const auto& a : kArguments) QCOMPARE(drawingPath(a.argument), a.path);
}

void MainWindowTest::drawingNamedAtStartIsTakenAsADrop() {
  // Everything a user sees after a drawing is offered.
  struct Outcome {
    QStringList captions;
    QStringList messages;
    int loaded;
    int faceCount;
    std::string filePath;
  };
  // The space in the folder name makes the file URI carry an escape.
  QDir(QString::fromStdString(dir_->path())).mkdir("a b");
  const std::string drawing = dir_->file("a b/pyramid.dxf");
  QVERIFY(writeFileBytes(drawing, pyramid()));
  const std::string notes = dir_->file("notes.txt");
  QVERIFY(writeFileBytes(notes, pyramid()));
  const std::string missing = dir_->file("missing.dxf");
  const QString previousFolder = QDir::currentPath();
  // Relative arguments below resolve against the temporary folder.
  QDir::setCurrent(QString::fromStdString(dir_->path()));

  const struct {
    const char* name;
    std::string dropped;   // the file a drop offers
    std::string argument;  // the same file on the command line
  } kCases[] = {
      {"path", drawing, drawing},
      {"relative path", drawing, "a b/pyramid.dxf"},
      {"file URI", drawing,
       QUrl::fromLocalFile(QString::fromStdString(drawing)).toEncoded().toStdString()},
      {"missing file", missing, missing},
      {"not a drawing", notes, "notes.txt"},
  };
  for (const auto& c : kCases) {
    // Route 0 drops the file and route 1 names it on the command line; each starts from a renewed
    // window and state.
    Outcome outcomes[2];
    for (int route = 0; route < 2; ++route) {
      renewWindow();
      QSignalSpy captions(window_.get(), &QWidget::windowTitleChanged);
      MessageBoxAnswerer answerer(QMessageBox::Ok);
      if (route == 0) {
        QVERIFY2(dropFilesOnto(window_.get(), {QString::fromStdString(c.dropped)}), c.name);
      } else {
        // The argument is parsed as main would parse it before it reaches openNamedDrawing.
        const char* argv[] = {"orvalis", c.argument.c_str()};
        const CommandLine line = readCommandLine(2, argv);
        QVERIFY2(openNamedDrawing(window_.get(), line.drawing), c.name);
      }
      waitUntilIdle();
      Outcome& o = outcomes[route];
      for (const QList<QVariant>& caption : captions) o.captions.append(caption[0].toString());
      for (const MessageBoxAnswerer::Seen& box : answerer.seen()) o.messages.append(box.text);
      o.loaded = app.loaded;
      o.faceCount = app.faceCount;
      o.filePath = app.filePath;
    }
    // Both routes must look the same to the user and leave the same state.
    QCOMPARE(outcomes[1].captions, outcomes[0].captions);
    QCOMPARE(outcomes[1].messages, outcomes[0].messages);
    QCOMPARE(outcomes[1].loaded, outcomes[0].loaded);
    QCOMPARE(outcomes[1].faceCount, outcomes[0].faceCount);
    QCOMPARE(outcomes[1].filePath, outcomes[0].filePath);
  }
  // Restores the folder changed above before the final checks.
  QDir::setCurrent(previousFolder);
  // What the cases showed: a drawing is loaded, the others refused.
  renewWindow();
  const char* argv[] = {"orvalis", drawing.c_str()};
  QVERIFY(openNamedDrawing(window_.get(), readCommandLine(2, argv).drawing));
  waitUntilIdle();
  QVERIFY(window_->windowTitle().startsWith("Fa:4  "));
  // A non-local URL is refused at once and starts no load.
  QVERIFY(!openNamedDrawing(window_.get(), "https://example.org/site.dxf"));
  QVERIFY(!window_->busy());
}

void MainWindowTest::openDialogTakesTheChosenFileAsADrop() {
  QDir(QString::fromStdString(dir_->path())).mkdir("other");
  const std::string second = dir_->file("other/second.dxf");
  QVERIFY(writeFileBytes(second, pyramid()));
  dropPyramid();

  // The command is in the window's context menu, with Ctrl+O as its key.
  QAction* open = window_->findChild<QAction*>("openAction");
  QVERIFY(open != nullptr);
  QVERIFY(window_->actions().contains(open));
  QCOMPARE(window_->contextMenuPolicy(), Qt::ActionsContextMenu);
  QCOMPARE(open->shortcut(), QKeySequence(QKeySequence::Open));

  struct Seen {
    QString directory;
    QStringList filters;
    bool dropTaken = true;
  };
  // Answers the dialog once it is open: with `chosen`, or cancels it when "".
  const QString probe = QString::fromStdString(second);
  // The dialog runs modally inside the call that opens it, so a 5 ms timer polls for it. Once
  // found, the timer stops and deletes itself, records what the dialog shows, tries a drop, and
  // then cancels or picks `chosen`.
  auto answerDialog = [this, probe](Seen* seen, const QString& chosen) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, seen, chosen, probe] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll->deleteLater();
      poll->stop();
      seen->directory = dialog->directory().absolutePath();
      seen->filters = dialog->nameFilters();
      seen->dropTaken = window_->takeDroppedFile(probe);
      if (chosen.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
      }
    });
    poll->start(5);
  };

  Seen cancelled;
  answerDialog(&cancelled, QString());
  const QString caption = window_->windowTitle();
  // Ctrl+O, sent while the grid box has the focus, opens the dialog.
  QTest::keyClick(lineEdit("gridBox"), Qt::Key_O, Qt::ControlModifier);
  waitUntilIdle();
  // The first dialog starts in the loaded drawing's folder and offers DXF files, then all files.
  QCOMPARE(cancelled.directory, QString::fromStdString(dir_->path()));
  QCOMPARE(cancelled.filters,
           QStringList({text("Dxfデータ (*.dxf *.DXF)"), text("すべてのファイル (*)")}));
  QVERIFY(!cancelled.dropTaken);  // nothing is dropped while the dialog is open
  QCOMPARE(window_->windowTitle(), caption);
  // Cancelling keeps the loaded drawing.
  QVERIFY(QString::fromStdString(app.filePath).endsWith("/pyramid.dxf"));

  Seen chosen;
  answerDialog(&chosen, QString::fromStdString(second));
  open->trigger();
  waitUntilIdle();
  QVERIFY(QString::fromStdString(app.filePath).endsWith("/other/second.dxf"));
  QVERIFY(window_->windowTitle().startsWith("Fa:4  "));

  // The next dialog starts where that drawing was.
  Seen next;
  answerDialog(&next, QString());
  window_->activateWindow();  // the offscreen platform leaves that to the program
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
  waitUntilIdle();
  // The dialog now opens where the second drawing was chosen.
  QCOMPARE(next.directory, QString::fromStdString(dir_->file("other")));
}

void MainWindowTest::windowShowsTheDesktopIcon() {
  const QIcon desktop(ORVALIS_DIST_DIR "/" ORVALIS_APP_ID ".svg");
  // Both icons are compared as 48-pixel images.
  const QImage expected = desktop.pixmap(48).toImage();
  QVERIFY(!expected.isNull());
  QCOMPARE(window_->windowIcon().pixmap(48).toImage(), expected);
}

void MainWindowTest::convertShowsCaptionsAndHeightView() {
  dropPyramid();
  QSignalSpy captions(window_.get(), &QWidget::windowTitleChanged);
  convert();
  // At least the wait caption and the final one.
  QVERIFY(captions.size() >= 2);
  QCOMPARE(captions.first().first().toString(), text(kTextPleaseWait));
  QCOMPARE(window_->windowTitle(), text(kTextConverted));
  const QImage image = picture();
  // The height view shows the rim's zero colour and the top's above-255 colour, and no wireframe.
  QVERIFY(hasColour(image, kRightView, kHeightZero));
  QVERIFY(hasColour(image, kRightView, kHeightAbove));
  QVERIFY(!hasColour(image, kRightView, kWireRed));
  QVERIFY(hasColour(image, kLeftView, kWireRed));  // the plan stays
}

void MainWindowTest::fixShowsTheFixedScale() {
  QTest::mouseClick(button("fixButton"), Qt::LeftButton);  // nothing loaded: nothing happens
  QVERIFY(window_->windowTitle().startsWith(text(kTextInitialCaption)));
  dropPyramid();
  QTest::mouseClick(button("fixButton"), Qt::LeftButton);
  // FIX toggles: first to fixed metres, then back to the automatic scale.
  QCOMPARE(window_->windowTitle(), text(kTextFixedMetres));
  QCOMPARE(app.scaleMode, FixedMetres);
  QTest::mouseClick(button("fixButton"), Qt::LeftButton);
  QVERIFY(window_->windowTitle().startsWith(text(kTextAutoScalePrefix)));
}

void MainWindowTest::autoFitsTheVerticalScale() {
  dropPyramid();
  convert();
  QTest::mouseClick(button("autoButton"), Qt::LeftButton);
  QVERIFY(lineEdit("verticalScaleBox")->text() != "1");
  // The highest point now maps to about grey 255.
  QVERIFY(qAbs(app.displayFactor - 255 * app.cellSize / app.extents.maxZ) <
          0.001 * app.displayFactor);
  // With the top at about 255, no pixel shows the above-255 colour.
  QVERIFY(!hasColour(picture(), kRightView, kHeightAbove));
}

void MainWindowTest::typingRunsTheBoxHandlers() {
  dropPyramid();
  typeInto("gridBox", "4");
  QCOMPARE(lineEdit("gridBox")->text(), text("4"));
  // The handler ran while the key was typed, so the multiplier follows the box.
  QCOMPARE(app.gridMultiplier, 4);
  convert();
  // 4 × 256 + 1 = 1025 cells per side after Convert.
  QCOMPARE(app.gridSide, 4 * 256 + 1);
  typeInto("verticalScaleBox", "2");
  QCOMPARE(app.displayFactor, 4.0 / 4 / 2);
}

void MainWindowTest::boxesTakeNoMoreTypingThanFits() {
  const struct {
    // Texts wider than their box: typing must stop at a start of the text that still fits.
    const char* box;
    const char* typed;
  } kBoxes[] = {{"gridBox", "1234567"}, {"verticalScaleBox", "0.000000000000123"}};
  for (const auto& b : kBoxes) {
    QLineEdit* edit = lineEdit(b.box);
    // Selects all; the Backspace then empties the box.
    typeInto(b.box, QString());
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, text(b.typed));
    const QString kept = edit->text();
    // What stays is a non-empty start of the typed text, shorter than it and narrower than the
    // box.
    QVERIFY2(!kept.isEmpty() && text(b.typed).startsWith(kept), b.box);
    QVERIFY2(kept.size() < text(b.typed).size(), b.box);
    QVERIFY2(edit->fontMetrics().horizontalAdvance(kept) < edit->width(), b.box);
  }
  // A longer text written by the program stays whole, and deleting from it works.
  writeBox(verticalScaleBox, "0.0003922123");
  QLineEdit* edit = lineEdit("verticalScaleBox");
  QCOMPARE(edit->text(), text("0.0003922123"));
  edit->setFocus();
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(edit->text(), text("0.000392212"));
  QTest::keyClicks(edit, "9");
  // Deleting one character works, but the text is still too wide to take another.
  QCOMPARE(edit->text(), text("0.000392212"));
}

void MainWindowTest::focusInAndOutRunTheBoxHandler() {
  dropPyramid();
  convert();
  const double factor = app.displayFactor;
  // 123 is a marker no handler produces; the comparisons show the handler put back the computed
  // factor.
  app.displayFactor = 123;
  QTest::mouseClick(lineEdit("verticalScaleBox"), Qt::LeftButton);  // gains the focus
  QCOMPARE(app.displayFactor, factor);
  app.displayFactor = 123;
  QTest::mouseClick(lineEdit("gridBox"), Qt::LeftButton);  // loses it to the grid box
  QCOMPARE(app.displayFactor, factor);
  QVERIFY(lineEdit("gridBox")->hasFocus());

  // The same for the grid box: its handler resets the multiplier from its text "2", both when it
  // loses and when it gains the focus.
  app.gridMultiplier = 7;
  QTest::mouseClick(lineEdit("verticalScaleBox"), Qt::LeftButton);  // the grid box loses it
  QCOMPARE(app.gridMultiplier, 2);
  app.gridMultiplier = 7;
  QTest::mouseClick(lineEdit("gridBox"), Qt::LeftButton);  // and gains it again
  QCOMPARE(app.gridMultiplier, 2);
}

void MainWindowTest::saveWritesBothFiles() {
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  // Without a Convert, Save only sets a caption.
  QCOMPARE(window_->windowTitle(), text(kTextSaveNeedsConvert));
  dropPyramid();
  convert();
  QTest::mouseClick(button("saveButton"), Qt::LeftButton);
  // Both files are written beside the drawing and named after it.
  QVERIFY(fileExists(dir_->file("pyramid.bmp")));
  QVERIFY(fileExists(dir_->file("pyramid.ter")));
  const std::string saved = dir_->file("pyramid.ter");
  QVERIFY(window_->windowTitle().contains(QString::fromStdString(saved)));
  QVERIFY(window_->windowTitle().startsWith(text("bmpとterを保存しました。（")));
}

void MainWindowTest::saveHeightsAsWritesTheChosenFormat() {
  // The command is in the context menu right after Open, with Ctrl+Shift+S.
  QAction* saveHeights = window_->findChild<QAction*>("saveHeightsAction");
  QVERIFY(saveHeights != nullptr);
  const QList<QAction*> actions = window_->actions();
  QCOMPARE(actions.indexOf(saveHeights),
           actions.indexOf(window_->findChild<QAction*>("openAction")) + 1);
  QCOMPARE(saveHeights->text(), text("Save heights as…"));
  QCOMPARE(saveHeights->shortcut(), QKeySequence("Ctrl+Shift+S"));

  struct Seen {
    bool opened = false;
    QStringList filters;
    QString suggested;
    bool dropTaken = true;
  };
  // Answers the dialog once it is open: `chosen` under the filter of that
  // ending, or cancels it when "".
  const QString probe = QString::fromStdString(dir_->file("pyramid.dxf"));
  // Works like the Open test's helper, but also selects the filter whose pattern has `ending`. It
  // returns the timer so a test can delete it when no dialog ever opens.
  auto answerDialog = [this, probe](Seen* seen, const QString& chosen, const QString& ending) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, seen, chosen, ending, probe] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll->deleteLater();
      poll->stop();
      seen->opened = true;
      seen->filters = dialog->nameFilters();
      seen->suggested = dialog->selectedFiles().value(0);
      seen->dropTaken = window_->takeDroppedFile(probe);
      if (chosen.isEmpty()) {
        dialog->reject();
        return;
      }
      for (const QString& f : dialog->nameFilters())
        if (f.contains("*." + ending)) dialog->selectNameFilter(f);
      dialog->selectFile(chosen);
      static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    });
    poll->start(5);
    return poll;
  };

  // Before a Convert: Save's own caption, and no dialog.
  dropPyramid();
  Seen before;
  QTimer* poll = answerDialog(&before, QString(), QString());
  window_->activateWindow();  // the offscreen platform leaves that to the program
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  // A dialog would be answered, and seen, before the key's handling ends.
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  waitUntilIdle();
  // No dialog appeared before Convert, so the unused poll timer is deleted here.
  QVERIFY(!before.opened);
  delete poll;
  QCOMPARE(window_->windowTitle(), text(kTextSaveNeedsConvert));

  convert();
  // Cancelled: nothing written, the caption stays.
  Seen cancelled;
  answerDialog(&cancelled, QString(), QString());
  const QString converted = window_->windowTitle();
  saveHeights->trigger();
  waitUntilIdle();
  QVERIFY(cancelled.opened);
  QVERIFY(!cancelled.dropTaken);  // nothing is dropped while the dialog is open
  // The offered filters depend on the output kinds this build has; the first one is suggested,
  // named after the drawing.
  QStringList filters;
  if (outputKindBuilt(OutputKind::kPng)) filters << "16-bit PNG (*.png)";
  filters << "RAW 16-bit (*.r16)";
  if (outputKindBuilt(OutputKind::kGeoTiff)) filters << "float GeoTIFF (*.tif)";
  filters << "Terragen (*.ter)"
          << "24-bit BMP (*.bmp)";
  QCOMPARE(cancelled.filters, filters);
  const QString firstEnding = outputKindBuilt(OutputKind::kPng) ? "png" : "r16";
  QCOMPARE(cancelled.suggested,
           QString::fromStdString(dir_->file("pyramid." + firstEnding.toStdString())));
  QCOMPARE(window_->windowTitle(), converted);

  // The RAW filter and a name without an ending: NAME.r16, the heights'
  // levels, and the caption of a Save naming it.
  QDir(QString::fromStdString(dir_->path())).mkdir("exports");
  const std::string raw = dir_->file("exports/heights.r16");
  Seen chosen;
  answerDialog(&chosen, QString::fromStdString(dir_->file("exports/heights")), "r16");
  saveHeights->trigger();
  waitUntilIdle();
  QVERIFY(chosen.opened);
  // Two bytes per height over a 513 × 513 grid, the default multiplier 2 giving 2 × 256 + 1.
  QCOMPARE(readFileBytes(raw).size(), size_t{2} * 513 * 513);
  QCOMPARE(window_->windowTitle(),
           text("r16を保存しました。（") + QString::fromStdString(raw) + text("）      　"));
  QVERIFY(!fileExists(dir_->file("pyramid.bmp")));  // the Save button's files are its own

  // The next dialog offers the format chosen last.
  Seen next;
  answerDialog(&next, QString(), QString());
  saveHeights->trigger();
  waitUntilIdle();
  // The suggestion keeps the drawing's name and folder, with the ending chosen last.
  QCOMPARE(next.suggested, QString::fromStdString(dir_->file("pyramid.r16")));
}

void MainWindowTest::closeWithCancelKeepsEverything() {
  dropPyramid();
  convert();
  const QString caption = window_->windowTitle();
  MessageBoxAnswerer answerer(QMessageBox::Cancel);
  // close() returns false when the quit question is answered with Cancel.
  QVERIFY(!window_->close());
  QCOMPARE(answerer.seen().size(), 1);
  QCOMPARE(answerer.seen()[0].title, text(kTextQuitTitle));
  QCOMPARE(answerer.seen()[0].text, text(kTextQuitQuestion));
  QCOMPARE(answerer.seen()[0].icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.seen()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  QVERIFY(window_->isVisible());
  QCOMPARE(window_->windowTitle(), caption);
  QCOMPARE(app.converted, 1);
  // The loaded faces and the converted grid are kept.
  QVERIFY(app.faces.x != nullptr);
  QVERIFY(app.grid.cells != nullptr);
}

void MainWindowTest::closeWithOkReleasesTheDrawingAndQuits() {
  dropPyramid();
  convert();
  MessageBoxAnswerer answerer(QMessageBox::Ok);
  bool closed = false;
  // Queued on the window, so the close happens inside QApplication::exec below.
  QTimer::singleShot(0, window_.get(), [&] { closed = window_->close(); });
  // The application's own loop, as main runs it: it ends once the window
  // has gone.
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(closed);
  // One quit question was asked; after it the faces and grid were released.
  QCOMPARE(answerer.seen().size(), 1);
  QVERIFY(!window_->isVisible());
  QVERIFY(app.faces.x == nullptr);
  QVERIFY(app.grid.cells == nullptr);
}

// Creates the QApplication and runs every slot of MainWindowTest.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
