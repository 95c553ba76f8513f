// The Windows calls the back end makes, behind plain types. The files that
// include this header never see <windows.h>, whose macros would rename the
// platform layer's own functions (SetWindowRgn, CreateWindow...), and the
// files that implement it (native_*.cpp) never see the platform layer's
// headers. Places and sizes here are device pixels of the virtual screen,
// whose origin is the primary monitor's top-left corner; texts are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::win32 {

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Box&) const = default;
};

// The primary monitor as a per-monitor-aware program sees it.
struct NativeScreen {
  int width = 0;
  int height = 0;
  Box workArea;  // SPI_GETWORKAREA
  int dpi = 96;
  int captionHeight = 0;
};
NativeScreen readScreen();

// What the native windows hear, for the back end to turn into the run
// time's input. Windows are known by the component id of their form,
// controls by their own.
class NativeInput {
 public:
  // (x, y): device pixels of the window's client area.
  virtual void pressed(int form, int x, int y, int button, int shift) = 0;
  virtual void closeRequested(int form) = 0;
  virtual void clicked(int control) = 0;
  // Enter (cancel false) or Esc (cancel true) in a form without a button of that kind.
  virtual void keyButton(int form, bool cancel) = 0;
  // The wake-up timer went off.
  virtual void timerDue() = 0;
  // The display, the work area or the dpi may have changed.
  virtual void screenMayChange() = 0;
  // The user logs off or Windows shuts down.
  virtual void sessionEnding() = 0;

 protected:
  ~NativeInput() = default;
};

// A test harness's ear: the native things shown, one line of fields each
// (see tests/wine/harness.cpp). The shipped program has none.
using Report = std::function<void(const std::vector<std::string>& fields)>;

struct MenuEntry {
  enum class Kind { Command, Separator, Submenu, End };  // End closes a submenu
  Kind kind = Kind::Command;
  std::string caption;
  int command = 0;  // non-zero, for a Command
  bool checked = false;
  bool enabled = true;
};

// A picture as icons take it: rows of 0xAARRGGBB, not premultiplied.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;
};

// The process's side of Windows: dpi awareness, the window classes, a hidden
// top-level window that owns the menus and message boxes, the message loop
// and the one high-resolution timer that wakes it.
class NativeProgram {
 public:
  NativeProgram(NativeInput& input, Report report);
  ~NativeProgram();
  NativeProgram(const NativeProgram&) = delete;
  NativeProgram& operator=(const NativeProgram&) = delete;

  // Waits for a message or for the timer, and handles what came.
  void waitAndDispatch();
  // Handles the messages that are waiting, and the timer if it went off, without waiting.
  void dispatchPending();

  // The timer goes off once, delay from now; setting it again moves it.
  void wakeAfter(std::chrono::nanoseconds delay);
  void cancelWake();
  // Whether Windows gave the high-resolution kind of timer.
  bool highResolution() const;

  // A modal message box above every window, with OK or Yes and No: 1 OK, 6 Yes, 7 No.
  int messageBox(const std::string& text, const std::string& caption, bool yesNo);
  // Shows the menu at (x, y) of the screen; returns the chosen command, or 0.
  int popupMenu(const std::vector<MenuEntry>& entries, int x, int y);

  // The installed face for a font name, or the fallback Windows has (see native_fonts.cpp).
  std::string faceFor(const std::string& name);

  // Ends the process at once with status.
  [[noreturn]] void exit(int status);

  struct State;
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

struct WindowStyle {
  bool canvas = false;  // no frame, never activated, no taskbar button
  bool dialog = false;  // a fixed dialog frame
  bool minimizeBox = false;
  bool maximizeBox = false;
  bool taskbar = true;
  bool topmost = false;
  bool operator==(const WindowStyle&) const = default;
};

struct FontSpec {
  std::string face;  // as installed: NativeProgram::faceFor
  float points = 9;
  bool bold = false;
  int charset = 1;  // DEFAULT_CHARSET
  int pixelsPerInch = 96;
  bool operator==(const FontSpec&) const = default;
};

// One top-level window of a form. Its client area shows a bitmap that the
// back end draws into; native labels and buttons stand over it.
class NativeWindow {
 public:
  NativeWindow(NativeProgram& program, int form, const WindowStyle& style);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  void setStyle(const WindowStyle& style);
  void setCaption(const std::string& caption);
  void setIcon(const IconPixels* icon);
  // The form's back colour, behind its labels: 0x00RRGGBB.
  void setBackground(std::uint32_t rgb);

  // Where the client area stands; true when its size changed, which leaves its pixels to be drawn again.
  bool place(const Box& client);
  // The client area's pixels, rows of 0x00RRGGBB, stride() apart; as large as the client area.
  std::uint32_t* pixels();
  int stride() const;
  // The window's shape in its client area's pixels, or the whole window (nullptr).
  void setShape(const std::vector<Box>* rects);
  // Shows these parts of the client area's pixels now.
  void repaint(const std::vector<Box>& areas);

  // Shown without being activated when it is a canvas.
  void show(bool visible);
  bool shown() const;
  // To the top of its band (the topmost or the rest), without activating it.
  void raise();
  void enable(bool enabled);

  void setLabel(int id, const Box& at, const std::string& text, const FontSpec& font, bool visible);
  void setButton(int id, const Box& at, const std::string& text, const FontSpec& font, bool isDefault, bool visible);
  void removeControl(int id);
  // The keyboard focus to the default button, or the first.
  void focusButton();

  // Tells the harness's report what the window shows: its title, labels and buttons.
  void report() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform::win32
