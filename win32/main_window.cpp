#include "win32/main_window.h"

#include <shellapi.h>

#include "app/commands.h"
#include "core/app_state.h"
#include "core/system_io.h"
#include "core/texts.h"
#include "core/window_port.h"
#include "preview/canvas.h"

namespace {

// The class name other programs (and the tests) know the window by.
constexpr wchar_t kClassName[] = L"Test Window";

// Ends the first caption, after the product and version: the same credit as
// the Qt window's.
const char kCredit[] = "© Orvalis developers";

// A title bar with the system menu and close box; no sizing frame and no
// minimise or maximise box, so the size never changes.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
constexpr int kWindowX = 80;
constexpr int kWindowY = 80;
// The client area: the preview at (3, 23) with a small black rim around it.
// The outer size follows from it and the system's own frame, whatever its
// width.
constexpr int kClientWidth = 524;
constexpr int kClientHeight = 285;
constexpr int kPreviewX = 3;
constexpr int kPreviewY = 23;

const COLORREF kLabelColour = RGB(208, 160, 0);
const COLORREF kLabelBackground = RGB(0, 0, 0);
const COLORREF kHintColour = RGB(240, 160, 0);
const COLORREF kHintBackground = RGB(60, 60, 60);

struct Control {
  int id;
  const wchar_t* windowClass;
  const char* text;
  int x, y, width, height;
};

// Created in this order, which is also their order among the window's
// children. The edit boxes have no automatic horizontal scrolling: no more
// can be typed than the box shows.
constexpr Control kControls[] = {
    {kCommandConvert, L"Button", "Convert", 109, 2, 80, 20},
    {kCommandSave, L"Button", "Save", 450, 2, 70, 20},
    {kCommandFix, L"Button", "FIX", 210, 2, 35, 20},
    {kCommandAutoVertical, L"Button", "A", 421, 3, 18, 18},
    {kCommandVerticalScale, L"Edit", "1", 370, 2, 50, 19},
    {kCommandGrid, L"Edit", "2", 10, 2, 20, 19},
};

// What the window layer keeps while its window exists (one per process).
struct WindowState {
  HWND window = nullptr;
  HWND verticalScaleBox = nullptr;
  HWND gridBox = nullptr;
  HFONT font = nullptr;  // the system's message font, for controls and texts
  BITMAPINFO canvasInfo = {};
  int running = 0;  // depth of handlers running now (>1 when nested)
  int asking = 0;   // message boxes open now
  // Runs of each command's handler, by identifier: tells whether a box's
  // notifications reached its handler during a write.
  int handlerRuns[kCommandGrid + 1] = {};
  HCURSOR pointerBefore = nullptr;  // shown before the busy pointer
  WindowPort port;
};

WindowState shown;

WindowState* stateOf(void* context) {
  return static_cast<WindowState*>(context);
}

HWND boxOf(const WindowState* s, BoxId box) {
  return box == gridBox ? s->gridBox : s->verticalScaleBox;
}

// Counts a handler as running for as long as the object lives. Meanwhile the
// window takes no dropped file (a drop is not even offered) and shows the
// busy pointer.
class Running {
 public:
  explicit Running(WindowState* s) : s_(s) {
    if (s_->running++ > 0) return;
    DragAcceptFiles(s_->window, FALSE);
    s_->pointerBefore = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  }
  ~Running() {
    if (--s_->running > 0) return;
    DragAcceptFiles(s_->window, TRUE);
    SetCursor(s_->pointerBefore != nullptr ? s_->pointerBefore : LoadCursorW(nullptr, IDC_ARROW));
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  WindowState* s_;
};

void runHandler(WindowState* s, int id) {
  ++s->handlerRuns[id];
  const Running running(s);
  (void)runCommand(id);  // the window shows the outcome itself: captions and message boxes
}

// Returns true when the drawing was taken.
bool runDrop(WindowState* s, const std::string& path) {
  const Running running(s);
  return onFileDropped(path.c_str()).status == Status::kOk;
}

int askBox(WindowState* s, const char* text, const char* title, UINT buttons) {
  // The box waits for the user, so it shows the normal pointer even when it
  // opens inside a long handler.
  ++s->asking;
  const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  const int answer =
      MessageBoxW(s->window, wideText(text).c_str(), wideText(title).c_str(), buttons);
  SetCursor(before);
  --s->asking;
  return answer;
}

// Lets the window system in while a handler runs: repaints, titles, and
// what other programs send or post (a drop, the window manager's close),
// but no input, so no other handler starts inside the running one. A long
// Convert does not return to the message loop, and the window must not
// look hung meanwhile.
void letWindowSystemIn() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0,
                      PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // for the message loop
      return;
    }
    DispatchMessageW(&message);
  }
}

// --- The WindowPort operations -----------------------------------------------

void showCaption(void* context, const char* text) {
  SetWindowTextW(stateOf(context)->window, wideText(text).c_str());
  letWindowSystemIn();
}

void readBoxText(void* context, BoxId box, std::string* text) {
  const HWND edit = boxOf(stateOf(context), box);
  const int length = GetWindowTextLengthW(edit);
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(edit, wide.data(), length + 1);
  *text = utf8Text(wide.data(), got);
}

void writeBoxText(void* context, BoxId box, const char* text) {
  WindowState* s = stateOf(context);
  const int before = s->handlerRuns[box];
  // The edit box tells the window of its new text (EN_UPDATE, then
  // EN_CHANGE), which runs the box's handler before this returns. A write
  // always runs it: should the box keep quiet about a text that did not
  // change, it runs here.
  SetWindowTextW(boxOf(s, box), wideText(text).c_str());
  if (s->handlerRuns[box] == before) runHandler(s, box);
}

void showMessageBox(void* context, const char* text, const char* title) {
  askBox(stateOf(context), text, title, MB_OK);
}

void repaintNow(void* context) {
  // Synchronous: the canvas may change again before the handler returns.
  const HWND window = stateOf(context)->window;
  InvalidateRgn(window, nullptr, FALSE);
  UpdateWindow(window);
}

// --- Building the window ------------------------------------------------------

HFONT createMessageFont() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return nullptr;  // the controls and texts keep the system's default font
  }
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

HICON loadProgramIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                       GetSystemMetrics(widthMetric),
                                       GetSystemMetrics(heightMetric), LR_DEFAULTCOLOR));
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW known = {};
  known.cbSize = sizeof known;
  if (GetClassInfoExW(instance, kClassName, &known)) return true;
  WNDCLASSEXW c = {};
  c.cbSize = sizeof c;
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = windowProcedure;
  c.hInstance = instance;
  // The program's own icon at the sizes the system shows; a program without
  // it (a test) gets the system's default.
  c.hIcon = loadProgramIcon(instance, SM_CXICON, SM_CYICON);
  c.hIconSm = loadProgramIcon(instance, SM_CXSMICON, SM_CYSMICON);
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  c.lpszClassName = kClassName;
  return RegisterClassExW(&c) != 0;
}

void createControls(WindowState* s, HINSTANCE instance) {
  for (const Control& c : kControls) {
    const bool edit = c.id == kCommandVerticalScale || c.id == kCommandGrid;
    const DWORD style = WS_CHILD | WS_VISIBLE | (edit ? WS_BORDER | ES_LEFT : BS_PUSHBUTTON);
    const HWND control = CreateWindowExW(
        0, c.windowClass, wideText(c.text).c_str(), style, c.x, c.y, c.width, c.height, s->window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    if (s->font != nullptr) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), 0);
    if (c.id == kCommandVerticalScale) s->verticalScaleBox = control;
    if (c.id == kCommandGrid) s->gridBox = control;
  }
}

// --- Painting -------------------------------------------------------------------

void drawText(HDC dc, int x, int y, const char* text) {
  const std::wstring wide = wideText(text);
  TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

void paintWindow(WindowState* s) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(s->window, &paint);
  const HGDIOBJ fontBefore = s->font != nullptr ? SelectObject(dc, s->font) : nullptr;
  // Opaque text (the default mode): each text on its own background.
  SetBkColor(dc, kLabelBackground);
  SetTextColor(dc, kLabelColour);
  drawText(dc, 265, 4, kTextScaleVertical);
  drawText(dc, 35, 4, kTextGridLabel);
  // One to one: the canvas is laid out as a bottom-up 24-bit DIB already.
  StretchDIBits(dc, kPreviewX, kPreviewY, kCanvasWidth, kCanvasHeight, 0, 0, kCanvasWidth,
                kCanvasHeight, previewCanvas.pixels, &s->canvasInfo, DIB_RGB_COLORS, SRCCOPY);
  if (app.loaded == 0) {
    // The drop hint, over the left and the right view, until a drawing is
    // taken for the first time.
    SetBkColor(dc, kHintBackground);
    SetTextColor(dc, kHintColour);
    drawText(dc, 60, 120, kTextDropHintLeft);
    drawText(dc, 263, 120, kTextDropHintRight);
  }
  if (fontBefore != nullptr) SelectObject(dc, fontBefore);
  EndPaint(s->window, &paint);
}

// --- Messages -------------------------------------------------------------------

// The first file of a drop, kept whole however long; "" when the drop holds
// none.
std::string firstDroppedFile(HDROP drop) {
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 0) return std::string();
  const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring path(static_cast<size_t>(length) + 1, L'\0');
  const UINT got = DragQueryFileW(drop, 0, path.data(), length + 1);
  return utf8Text(path.data(), static_cast<int>(got));
}

// The answer to WM_DROPFILES: -1 after a refused drawing, else `fallback`.
LRESULT takeDrop(WindowState* s, HDROP drop, LRESULT fallback) {
  const std::string path = firstDroppedFile(drop);
  DragFinish(drop);  // released whatever comes of the drop
  // A drop posted just before a handler started is not taken either.
  if (path.empty() || s->running > 0) return fallback;
  return runDrop(s, path) ? fallback : -1;
}

void askToClose(WindowState* s) {
  // Not while a handler runs: the window and what it works on stay until
  // it is done.
  if (s->running > 0) return;
  if (askBox(s, kTextQuitQuestion, kTextQuitTitle, MB_OKCANCEL) != IDOK) return;
  // Releases the face table and the grid, and also clears the flags the
  // handlers check, so that nothing still to come while the window goes (a
  // box losing the focus) can reach a released block.
  resetAppState();
  DestroyWindow(s->window);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState* s = &shown;
  switch (message) {
    case WM_CREATE:
      s->window = window;
      createControls(s, reinterpret_cast<const CREATESTRUCTW*>(lParam)->hInstance);
      break;
    case WM_PAINT:
      paintWindow(s);
      break;
    case WM_CLOSE:
      askToClose(s);
      return 0;
    case WM_DESTROY:
      installWindowPort(nullptr);
      PostQuitMessage(0);
      break;
    case WM_NCDESTROY:
      if (s->font != nullptr) DeleteObject(s->font);
      shown = WindowState{};
      break;
    case WM_COMMAND: {
      // Whatever the notification: a box's handler runs when it gains and
      // loses the focus and at every change of its text.
      const int id = LOWORD(wParam);
      if (id >= kCommandRepaint && id <= kCommandGrid) runHandler(s, id);
      break;
    }
    case WM_DROPFILES:
      return takeDrop(s, reinterpret_cast<HDROP>(wParam),
                      DefWindowProcW(window, message, wParam, lParam));
    case WM_SETCURSOR:
      if (s->running > 0 && s->asking == 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::string fullPathOf(const std::string& path) {
  const std::wstring wide = wideText(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;  // opening it will say what is wrong
  std::wstring full(needed, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  return utf8Text(full.data(), static_cast<int>(got));
}

}  // namespace

HWND createMainWindow(HINSTANCE instance) {
  if (shown.window != nullptr || !registerWindowClass(instance)) return nullptr;
  shown = WindowState{};
  shown.font = createMessageFont();
  RECT outer = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, 0);
  const std::string caption = std::string(kTextInitialCaption) + kCredit;
  const HWND window = CreateWindowExW(
      0, kClassName, wideText(caption).c_str(), kWindowStyle, kWindowX, kWindowY,
      outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    if (shown.font != nullptr) DeleteObject(shown.font);
    shown = WindowState{};
    return nullptr;
  }
  DragAcceptFiles(window, TRUE);

  BITMAPINFOHEADER& header = shown.canvasInfo.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = kCanvasWidth;
  header.biHeight = kCanvasHeight;  // positive: bottom-up, as the canvas is
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;

  WindowPort& port = shown.port;
  port.context = &shown;
  port.setCaption = showCaption;
  port.readBox = readBoxText;
  port.writeBox = writeBoxText;
  port.showMessage = showMessageBox;
  port.requestRepaint = repaintNow;
  installWindowPort(&port);
  return window;
}

bool openNamedDrawing(HWND window, const std::string& path) {
  if (window == nullptr || window != shown.window || shown.running > 0) return false;
  return runDrop(&shown, fullPathOf(path));
}

int runMessageLoop() {
  MSG message = {};
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) continue;  // no message was taken; the loop goes on
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  resetAppState();
  return static_cast<int>(message.wParam);
}
