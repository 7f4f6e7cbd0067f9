#include "win32/main_window.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/system_io.h"
#include "core/texts.h"
#include "core/window_port.h"
#include "preview/canvas.h"
#include "tests/support/dxf_text.h"
#include "tests/support/test_files.h"

// The window's own behaviour, in this process: its controls, the messages it
// turns into handlers, the port's calls, drops built as the shell builds
// them, and the message boxes it opens, answered from a timer that runs in
// the box's own message loop. Real drops, typing, clicks and the pixels on
// screen are checked by tests/win32/window_e2e.sh under Wine on a display.

namespace {

// A square pyramid 10 wide and 4 high.
std::string pyramid() {
  const Corner a{0, 0, 0}, b{10, 0, 0}, c{10, 10, 0}, d{0, 10, 0}, top{5, 5, 4};
  return dxfWithFaces(
      {triangle(a, b, top), triangle(b, c, top), triangle(c, d, top), triangle(d, a, top)});
}

std::string textOf(HWND window) {
  wchar_t text[512] = {};
  const int length = GetWindowTextW(window, text, 512);
  return utf8Text(text, length);
}

std::string classOf(HWND window) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(window, name, 64);
  return utf8Text(name, length);
}

// A drop of `paths`, laid out as the shell hands one to a window: the bytes
// of its block.
std::string dropBytes(const std::vector<std::string>& paths) {
  std::wstring list;
  for (const std::string& path : paths) list += wideText(path) + L'\0';
  list += L'\0';
  DROPFILES files = {};
  files.pFiles = sizeof(DROPFILES);
  files.pt = {0x4F52, 0x5641};  // where it was dropped: marks the block as this drop's
  files.fWide = TRUE;
  std::string bytes(reinterpret_cast<const char*>(&files), sizeof files);
  bytes.append(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t));
  return bytes;
}

HDROP dropOf(const std::vector<std::string>& paths) {
  const std::string bytes = dropBytes(paths);
  const HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(drop), bytes.data(), bytes.size());
  GlobalUnlock(drop);
  return static_cast<HDROP>(drop);
}

// Whether the drop of `paths` has been released. Its handle may be given to
// a later block once freed, so a valid handle counts only while it still
// holds this drop.
bool released(HDROP drop, const std::vector<std::string>& paths) {
  if (GlobalFlags(drop) == GMEM_INVALID_HANDLE) return true;
  const std::string bytes = dropBytes(paths);
  if (GlobalSize(drop) != bytes.size()) return true;
  const void* held = GlobalLock(drop);
  const bool same = held != nullptr && std::memcmp(held, bytes.data(), bytes.size()) == 0;
  GlobalUnlock(drop);
  return !same;
}

// What a message box showed.
struct SeenBox {
  std::string title;
  std::string text;
  bool icon = false;
};

// Answers every message box this thread opens while the object lives with
// `answer` (IDOK, IDCANCEL), keeping what each showed, after running
// `whileOpen` with the box still open. The one made last answers.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int answer, std::function<void()> whileOpen = {})
      : answer_(answer), whileOpen_(std::move(whileOpen)), before_(current) {
    current = this;
    timer_ = SetTimer(nullptr, 0, 20, onTimer);
  }
  ~BoxAnswerer() {
    KillTimer(nullptr, timer_);
    current = before_;
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  std::vector<SeenBox> seen;

 private:
  static BOOL CALLBACK findBox(HWND window, LPARAM found) {
    if (classOf(window) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }

  static BOOL CALLBACK findIcon(HWND control, LPARAM shown) {
    if (IsWindowVisible(control) && SendMessageW(control, STM_GETICON, 0, 0) != 0) {
      *reinterpret_cast<bool*>(shown) = true;
    }
    return TRUE;
  }

  static void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD) {
    BoxAnswerer* self = current;
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (self == nullptr || box == nullptr || box == self->answered_) return;
    self->answered_ = box;
    SeenBox s;
    s.title = textOf(box);
    wchar_t text[512] = {};
    const int length = GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's text
    s.text = utf8Text(text, length);
    EnumChildWindows(box, findIcon, reinterpret_cast<LPARAM>(&s.icon));
    self->seen.push_back(s);
    if (self->whileOpen_) self->whileOpen_();
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(self->answer_, BN_CLICKED), 0);
  }

  static BoxAnswerer* current;
  UINT_PTR timer_ = 0;
  int answer_;
  std::function<void()> whileOpen_;
  BoxAnswerer* before_;
  HWND answered_ = nullptr;
};
BoxAnswerer* BoxAnswerer::current = nullptr;

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    resetAppState();
    window_ = createMainWindow(GetModuleHandleW(nullptr));
    // Wine makes windows only on a display (tools/windows_test.sh gives
    // the tests a virtual one).
    if (window_ == nullptr && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0) {
      GTEST_SKIP() << "no display to make windows on";
    }
    ASSERT_NE(nullptr, window_);
    // A box no test asks for is a failure, not a test left waiting.
    unasked_ = std::make_unique<BoxAnswerer>(IDOK);
  }

  void TearDown() override {
    if (unasked_ != nullptr) {
      for (const SeenBox& box : unasked_->seen) ADD_FAILURE() << box.title << ": " << box.text;
      unasked_.reset();
    }
    if (IsWindow(window_)) DestroyWindow(window_);
    // The quit message of the destroyed window is for no later test.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    resetAppState();
  }

  HWND control(int id) const { return GetDlgItem(window_, id); }

  // Drops `paths` on the window; returns what its procedure answered.
  LRESULT drop(const std::vector<std::string>& paths, HDROP* handle = nullptr) {
    const HDROP d = dropOf(paths);
    if (handle != nullptr) *handle = d;
    return SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0);
  }

  HWND window_ = nullptr;
  std::unique_ptr<BoxAnswerer> unasked_;
};

TEST_F(Win32Window, LaysOutTheSixControlsInTheOrderTheyAreMade) {
  struct Expected {
    int id;
    const char* windowClass;
    const char* text;
    RECT place;  // client left, top, right, bottom
    bool edit;
  };
  const Expected kControls[] = {
      {kCommandConvert, "Button", "Convert", {109, 2, 189, 22}, false},
      {kCommandSave, "Button", "Save", {450, 2, 520, 22}, false},
      {kCommandFix, "Button", "FIX", {210, 2, 245, 22}, false},
      {kCommandAutoVertical, "Button", "A", {421, 3, 439, 21}, false},
      {kCommandVerticalScale, "Edit", "1", {370, 2, 420, 21}, true},
      {kCommandGrid, "Edit", "2", {10, 2, 30, 21}, true},
  };
  HWND child = GetWindow(window_, GW_CHILD);
  for (const Expected& e : kControls) {
    SCOPED_TRACE(e.text);
    ASSERT_NE(nullptr, child);
    EXPECT_EQ(e.id, GetDlgCtrlID(child));
    EXPECT_EQ(0, _stricmp(e.windowClass, classOf(child).c_str()));
    EXPECT_EQ(e.text, textOf(child));
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(e.place.left, r.left);
    EXPECT_EQ(e.place.top, r.top);
    EXPECT_EQ(e.place.right, r.right);
    EXPECT_EQ(e.place.bottom, r.bottom);
    // No more can be typed into a box than it shows.
    if (e.edit) {
      EXPECT_EQ(0, GetWindowLongW(child, GWL_STYLE) & ES_AUTOHSCROLL);
    }
    // The system's message font, the same as the window's texts.
    EXPECT_NE(0, SendMessageW(child, WM_GETFONT, 0, 0));
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(nullptr, child);
}

TEST_F(Win32Window, KeepsItsSizeAroundTheClientAreaAndShowsTheFirstCaption) {
  RECT client;
  GetClientRect(window_, &client);
  EXPECT_EQ(524, client.right);
  EXPECT_EQ(285, client.bottom);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_EQ(WS_CAPTION | WS_SYSMENU, style & (WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(0, style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(std::string(kTextInitialCaption) + "© Orvalis developers", textOf(window_));
  EXPECT_NE(0, GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
}

// The grid box's handler stores the box's N; a sentinel shows whether it ran.
TEST_F(Win32Window, RunsABoxHandlerWhateverTheNotification) {
  app.loaded = 1;  // the grid box's handler works once a drawing is loaded
  struct Case {
    const char* name;
    WORD code;
  };
  const Case kCases[] = {
      {"focus gained", EN_SETFOCUS}, {"focus lost", EN_KILLFOCUS}, {"update", EN_UPDATE},
      {"change", EN_CHANGE},         {"full", EN_MAXTEXT},         {"code 0", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    app.gridMultiplier = -99;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCommandGrid, c.code),
                 reinterpret_cast<LPARAM>(control(kCommandGrid)));
    EXPECT_EQ(2, app.gridMultiplier);
  }
  // The box's own notifications when it really gains and loses the focus.
  app.gridMultiplier = -99;
  SetFocus(control(kCommandGrid));
  EXPECT_EQ(2, app.gridMultiplier);
  app.gridMultiplier = -99;
  SetFocus(window_);
  EXPECT_EQ(2, app.gridMultiplier);
  // An identifier beyond the table's does nothing.
  app.gridMultiplier = -99;
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCommandGrid + 1, EN_CHANGE), 0);
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(kCommandGrid + 0x100, EN_CHANGE), 0);
  EXPECT_EQ(-99, app.gridMultiplier);
}

TEST_F(Win32Window, WriteBoxRunsTheBoxHandlerBeforeItReturns) {
  app.loaded = 1;
  for (const char* text : {"5", "5", "7"}) {  // the same text again runs it too
    SCOPED_TRACE(text);
    app.gridMultiplier = -99;
    writeBox(gridBox, text);
    EXPECT_EQ(text, textOf(control(kCommandGrid)));
    EXPECT_EQ(std::atoi(text), app.gridMultiplier);
  }
}

TEST_F(Win32Window, PassesTextsInUtf16AndReadsBoxesWhole) {
  struct Case {
    const wchar_t* box;
    const char* read;  // what readBox gives: 15 bytes at most, whole characters
  };
  const Case kCases[] = {
      {L"1.5", "1.5"},
      {L"12345678901234567", "123456789012345"},
      {L"日本語テキスト", "日本語テキ"},
      {L"１２３", "１２３"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.read);
    SetWindowTextW(control(kCommandVerticalScale), c.box);
    char text[kBoxTextBytes + 1];
    readBox(verticalScaleBox, text);
    EXPECT_STREQ(c.read, text);
  }
  setCaption(kTextProgress);
  EXPECT_EQ(kTextProgress, textOf(window_));
}

TEST_F(Win32Window, TakesTheFirstDroppedFileOnlyWholeWhateverItsName) {
  TempDir dir;
  // A path beyond MAX_PATH, and a name with Japanese and a space.
  const std::string folder =
      dir.file(std::string(150, 'f') + "/" + std::string(150, 'g') + " 地形");
  ASSERT_TRUE(std::filesystem::create_directories(pathOf(folder)));
  const std::string first = folder + "/地形 図面.dxf";
  const std::string second = dir.file("second.dxf");
  ASSERT_TRUE(writeFileBytes(first, pyramid()));
  ASSERT_TRUE(writeFileBytes(second, pyramid()));
  const std::vector<std::string> paths = {first, second, dir.file("third.txt")};
  HDROP handle = nullptr;
  EXPECT_EQ(0, drop(paths, &handle));
  EXPECT_TRUE(released(handle, paths));
  EXPECT_EQ(1, app.loaded);
  EXPECT_EQ(4, app.faceCount);
  EXPECT_EQ(first, app.filePath);
  EXPECT_NE(std::string::npos, textOf(window_).find("Fa:4"));
}

TEST_F(Win32Window, RefusesADrawingWithAnErrorBoxAndKeepsTheOneBefore) {
  TempDir dir;
  const std::string drawing = dir.file("site.dxf");
  ASSERT_TRUE(writeFileBytes(drawing, pyramid()));
  ASSERT_EQ(0, drop({drawing}));
  ASSERT_EQ(1, app.loaded);

  // While the box is open the drop's handler still runs: the window takes
  // no other drop, and one that comes all the same is released untouched.
  LONG acceptsWhileOpen = -1;
  LRESULT nestedAnswer = -2;
  HDROP nested = nullptr;
  BoxAnswerer answerer(IDOK, [&] {
    acceptsWhileOpen = GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES;
    nestedAnswer = drop({drawing}, &nested);
  });
  HDROP handle = nullptr;
  EXPECT_EQ(-1, drop({dir.file("site.txt")}, &handle));
  EXPECT_TRUE(released(handle, {dir.file("site.txt")}));
  ASSERT_EQ(1u, answerer.seen.size());
  EXPECT_EQ(kTextErrorTitle, answerer.seen[0].title);
  // The text as given, its line feed perhaps laid out otherwise.
  EXPECT_EQ(replaceAll(kTextNotDxf, "\n", ""), replaceAll(answerer.seen[0].text, "\n", ""));
  EXPECT_FALSE(answerer.seen[0].icon);
  EXPECT_EQ(0, acceptsWhileOpen);
  EXPECT_EQ(0, nestedAnswer);
  EXPECT_TRUE(released(nested, {drawing}));
  // Drops are taken again, and the drawing loaded before is in force.
  EXPECT_NE(0, GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  EXPECT_EQ(1, app.loaded);
  EXPECT_EQ(4, app.faceCount);
  EXPECT_EQ(drawing, app.filePath);
  EXPECT_EQ(Status::kOk, runCommand(kCommandConvert).status);
  EXPECT_EQ(kTextConverted, textOf(window_));
}

TEST_F(Win32Window, AsksBeforeClosingAndEndsWithZeroOnOk) {
  {
    BoxAnswerer cancel(IDCANCEL);
    EXPECT_EQ(0, SendMessageW(window_, WM_CLOSE, 0, 0));
    ASSERT_EQ(1u, cancel.seen.size());
    EXPECT_EQ(kTextQuitTitle, cancel.seen[0].title);
    EXPECT_EQ(kTextQuitQuestion, cancel.seen[0].text);
    EXPECT_FALSE(cancel.seen[0].icon);
  }
  EXPECT_TRUE(IsWindow(window_));
  BoxAnswerer ok(IDOK);
  EXPECT_EQ(0, SendMessageW(window_, WM_CLOSE, 0, 0));
  EXPECT_EQ(1u, ok.seen.size());
  EXPECT_FALSE(IsWindow(window_));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(0u, message.wParam);
}

TEST_F(Win32Window, OpensADrawingNamedOnTheCommandLineByItsFullPath) {
  TempDir dir;
  const std::string name = "地形 図面.dxf";
  ASSERT_TRUE(writeFileBytes(dir.file(name), pyramid()));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(pathOf(dir.path()));
  const bool taken = openNamedDrawing(window_, name);
  std::filesystem::current_path(before);
  EXPECT_TRUE(taken);
  EXPECT_EQ(1, app.loaded);
  std::string full = dir.path() + "\\" + name;
  for (char& c : full)
    if (c == '/') c = '\\';
  EXPECT_EQ(full, app.filePath);
}

}  // namespace
