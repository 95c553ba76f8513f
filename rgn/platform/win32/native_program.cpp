#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <mmsystem.h>
#include <shellscalingapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "rgn/platform/win32/native_state.h"

// Older mingw-w64 headers lack the flag; its value is Windows'.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform::win32 {
namespace {

constexpr wchar_t kOwnerClass[] = L"KakematoOwner";
// While Windows runs a loop of its own (a message box, a menu), a plain timer looks at ours this often.
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 10;

void reportMenu(NativeProgram::State& program, HWND menuWindow) {
  auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
  if (!menu || !program.reported.insert(menuWindow).second) return;
  RECT r{};
  GetWindowRect(menuWindow, &r);
  auto place = [](const RECT& b) {
    return std::vector<std::string>{std::to_string(b.left), std::to_string(b.top), std::to_string(b.right - b.left),
                                    std::to_string(b.bottom - b.top)};
  };
  std::vector<std::string> head{"menu"};
  for (auto& f : place(r)) head.push_back(f);
  program.report(head);
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 255;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    RECT item{};
    GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &item);
    const char* kind = (info.fType & MFT_SEPARATOR) ? "separator" : info.hSubMenu ? "submenu" : "action";
    std::vector<std::string> line{"item", kind, (info.fState & MFS_CHECKED) ? "1" : "0",
                                  (info.fState & MFS_DISABLED) ? "0" : "1"};
    for (auto& f : place(item)) line.push_back(f);
    line.push_back(narrow(text));
    program.report(line);
  }
  program.report({"end"});
}

// What of a box's or a menu's is not reported yet, it is now: looked for while Windows' loop runs them.
BOOL CALLBACK reportShown(HWND window, LPARAM state) {
  auto& program = *reinterpret_cast<NativeProgram::State*>(state);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (!IsWindowVisible(window)) return TRUE;
  if (lstrcmpW(name, L"#32770") == 0) {
    if (program.reported.insert(window).second) reportWindow(program, window, "msgbox");
  } else if (lstrcmpW(name, L"#32768") == 0) {
    reportMenu(program, window);
  }
  return TRUE;
}

LRESULT CALLBACK ownerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* program = reinterpret_cast<NativeProgram::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!program) return DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (handleCommonMessage(*program, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_TIMER:
      if (wParam != kPollTimer) return 0;
      if (program->report) EnumThreadWindows(GetCurrentThreadId(), reportShown, reinterpret_cast<LPARAM>(program));
      if (WaitForSingleObject(program->timer, 0) == WAIT_OBJECT_0) program->input.timerDue();
      return 0;
    case WM_CLOSE: return 0;  // nobody closes the owner but the end of the program
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

// Windows' own loop runs; our timer is looked at from it.
class ForeignLoop {
 public:
  explicit ForeignLoop(NativeProgram::State& program) : program_(program) {
    if (program_.foreignLoops++ == 0) SetTimer(program_.owner, kPollTimer, kPollMs, nullptr);
  }
  ~ForeignLoop() {
    if (--program_.foreignLoops == 0) KillTimer(program_.owner, kPollTimer);
    program_.reported.clear();
  }
  ForeignLoop(const ForeignLoop&) = delete;
  ForeignLoop& operator=(const ForeignLoop&) = delete;

 private:
  NativeProgram::State& program_;
};

// The owner stands, hidden, over the work area, so that what centres on it centres there.
void placeOwner(HWND owner) {
  RECT work{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
  SetWindowPos(owner, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void dispatchMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Enter, Esc and Tab in a form with a frame work as in a dialog.
    const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root && (GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool handleCommonMessage(NativeProgram::State& program, UINT message, WPARAM wParam, LPARAM /*lParam*/,
                         LRESULT& result) {
  switch (message) {
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      program.input.screenMayChange();
      result = 0;
      return true;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) program.input.screenMayChange();
      result = 0;
      return true;
    case WM_QUERYENDSESSION: result = TRUE; return true;
    case WM_ENDSESSION:
      if (wParam) program.input.sessionEnding();
      result = 0;
      return true;
    default: return false;
  }
}

void reportWindow(NativeProgram::State& program, HWND window, const char* kind) {
  if (!program.report) return;
  const int length = GetWindowTextLengthW(window);
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(length));
  program.report({kind, narrow(title)});
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    const int n = GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    GetWindowTextW(child, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(n));
    RECT r{};
    GetWindowRect(child, &r);
    const std::vector<std::string> place{std::to_string(r.left), std::to_string(r.top),
                                         std::to_string(r.right - r.left), std::to_string(r.bottom - r.top)};
    if (lstrcmpiW(className, L"Button") == 0) {
      const bool isDefault = (GetWindowLongPtrW(child, GWL_STYLE) & 0x0f) == BS_DEFPUSHBUTTON;
      std::vector<std::string> line{"button", narrow(text), isDefault ? "1" : "0"};
      line.insert(line.end(), place.begin(), place.end());
      program.report(line);
    } else if (lstrcmpiW(className, L"Static") == 0 && n > 0) {
      wchar_t face[LF_FACESIZE] = {};
      const auto font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
      HDC dc = GetDC(child);
      const HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
      GetTextFaceW(dc, LF_FACESIZE, face);
      SelectObject(dc, old);
      ReleaseDC(child, dc);
      std::vector<std::string> line{"label", narrow(text), narrow(face)};
      line.insert(line.end(), place.begin(), place.end());
      program.report(line);
    }
  }
  program.report({"end"});
}

NativeScreen readScreen() {
  NativeScreen screen;
  // The primary monitor is the one whose corner is the virtual screen's origin.
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(primary, &info)) {
    screen.width = info.rcMonitor.right - info.rcMonitor.left;
    screen.height = info.rcMonitor.bottom - info.rcMonitor.top;
  } else {
    screen.width = GetSystemMetrics(SM_CXSCREEN);
    screen.height = GetSystemMetrics(SM_CYSCREEN);
  }
  RECT work{0, 0, screen.width, screen.height};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  screen.workArea = {work.left, work.top, work.right, work.bottom};
  UINT dpiX = 96, dpiY = 96;
  if (GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK) dpiX = 96;
  screen.dpi = static_cast<int>(dpiX);
  screen.captionHeight = GetSystemMetricsForDpi(SM_CYCAPTION, dpiX);
  return screen;
}

NativeProgram::NativeProgram(NativeInput& input, Report report)
    : state_(std::make_unique<State>(input, std::move(report))) {
  State& s = *state_;
  // The manifest asks for it; this is for a copy of the program that lost its manifest.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  s.instance = GetModuleHandleW(nullptr);
  // The themed buttons of common controls 6, which the manifest asks for.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  WNDCLASSEXW owner{};
  owner.cbSize = sizeof owner;
  owner.lpfnWndProc = ownerProcedure;
  owner.hInstance = s.instance;
  owner.lpszClassName = kOwnerClass;
  RegisterClassExW(&owner);

  WNDCLASSEXW forms{};
  forms.cbSize = sizeof forms;
  forms.lpfnWndProc = windowProcedure;
  forms.hInstance = s.instance;
  forms.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The program's icon from its resources, for the windows that set none.
  forms.hIcon = LoadIconW(s.instance, MAKEINTRESOURCEW(1));
  forms.lpszClassName = kWindowClass;
  RegisterClassExW(&forms);

  s.owner = CreateWindowExW(0, kOwnerClass, L"Kakemato", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, s.instance, nullptr);
  SetWindowLongPtrW(s.owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  placeOwner(s.owner);

  // Due times a millisecond apart need a timer finer than Windows' 15.6 ms clock tick.
  s.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  s.highResolution = s.timer != nullptr;
  if (!s.timer) {
    // Before Windows 10 1803 the flag is refused: a plain timer, with the clock tick raised to 1 ms.
    s.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    s.periodRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
  }
}

NativeProgram::~NativeProgram() {
  State& s = *state_;
  if (s.timer) CloseHandle(s.timer);
  if (s.periodRaised) timeEndPeriod(1);
  if (s.owner) DestroyWindow(s.owner);
}

void NativeProgram::waitAndDispatch() {
  State& s = *state_;
  const DWORD woke = MsgWaitForMultipleObjectsEx(1, &s.timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  // The timer resets itself as the wait takes it.
  if (woke == WAIT_OBJECT_0) s.input.timerDue();
  dispatchMessages();
}

void NativeProgram::dispatchPending() {
  if (WaitForSingleObject(state_->timer, 0) == WAIT_OBJECT_0) state_->input.timerDue();
  dispatchMessages();
}

void NativeProgram::wakeAfter(std::chrono::nanoseconds delay) {
  // Negative: relative to now, in units of 100 ns; at least one, since 0 would be an absolute time.
  LARGE_INTEGER due;
  due.QuadPart = -std::max<long long>(delay.count() / 100, 1);
  SetWaitableTimer(state_->timer, &due, 0, nullptr, nullptr, FALSE);
}

void NativeProgram::cancelWake() { CancelWaitableTimer(state_->timer); }

bool NativeProgram::highResolution() const { return state_->highResolution; }

int NativeProgram::messageBox(const std::string& text, const std::string& caption, bool yesNo) {
  State& s = *state_;
  placeOwner(s.owner);
  ForeignLoop loop(s);
  // Topmost, or the game's topmost windows would stand over it.
  const UINT type = (yesNo ? MB_YESNO : MB_OK) | MB_APPLMODAL | MB_TOPMOST | MB_SETFOREGROUND;
  const int answer = MessageBoxW(s.owner, wide(text).c_str(), wide(caption).c_str(), type);
  return answer == IDYES ? 6 : answer == IDNO ? 7 : 1;
}

int NativeProgram::popupMenu(const std::vector<MenuEntry>& entries, int x, int y) {
  State& s = *state_;
  HMENU root = CreatePopupMenu();
  std::vector<HMENU> open{root};
  for (const MenuEntry& e : entries) {
    HMENU into = open.back();
    const UINT state = (e.checked ? MF_CHECKED : MF_UNCHECKED) | (e.enabled ? MF_ENABLED : MF_GRAYED);
    switch (e.kind) {
      case MenuEntry::Kind::Separator: AppendMenuW(into, MF_SEPARATOR, 0, nullptr); break;
      case MenuEntry::Kind::Command:
        AppendMenuW(into, MF_STRING | state, static_cast<UINT_PTR>(e.command), wide(e.caption).c_str());
        break;
      case MenuEntry::Kind::Submenu: {
        HMENU sub = CreatePopupMenu();
        AppendMenuW(into, MF_POPUP | MF_STRING | state, reinterpret_cast<UINT_PTR>(sub), wide(e.caption).c_str());
        open.push_back(sub);
        break;
      }
      case MenuEntry::Kind::End:
        if (open.size() > 1) open.pop_back();
        break;
    }
  }
  // As Microsoft's TrackPopupMenu remarks ask: the owner in the foreground, or the menu does
  // not close when the player clicks elsewhere; and a message to it afterwards.
  SetForegroundWindow(s.owner);
  int chosen = 0;
  {
    ForeignLoop loop(s);
    chosen = static_cast<int>(
        TrackPopupMenuEx(root, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, s.owner, nullptr));
  }
  PostMessageW(s.owner, WM_NULL, 0, 0);
  DestroyMenu(root);  // and its submenus
  return chosen;
}

void NativeProgram::exit(int status) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform::win32
