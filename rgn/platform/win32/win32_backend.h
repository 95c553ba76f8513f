// The real desktop on Windows: every form a top-level window made with the
// Win32 API, a canvas shaped with SetWindowRgn and painted from a bitmap of
// its pixels; a high-resolution waitable timer for the beat, MessageBoxW,
// TrackPopupMenuEx and a nested message loop for the modal things. It only
// translates: the calls themselves are in the native_*.cpp files.
//
// A window region, not a layered window, by measurement (scripts/bench-wine-shapes,
// under Wine 8 on Xvfb): a gallop frame cost the program 1.1-1.2 ms and the X server
// 60-90 us with SetWindowRgn, whatever the window's width; with UpdateLayeredWindow
// 1.3-2.9 ms and 250-300 us, growing with the window, since the whole bitmap's alpha
// is read again for each frame's shape.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rgn/platform/forms/backend.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/win32/native.h"

namespace platform::win32 {

class Win32Backend : public Backend, private NativeInput {
 public:
  // report: a harness's ear for the native things shown; empty for the program.
  explicit Win32Backend(Report report = {});
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  ScreenMetrics metrics() const override;
  void windowCreated(Window& window) override;
  void windowDestroyed(Window& window) override;
  void windowChanged(Window& window, unsigned changes) override;
  void controlChanged(Control& control) override;
  void controlDestroyed(Control& control) override;
  void timerStarted(Timer& timer) override;
  void timerStopped(Timer& timer) override;
  void pump() override;
  int messageBox(const std::string& text, int style, const std::string& caption) override;
  MenuItem* popupMenu(MenuItem& menu, Form& owner) override;
  void runModal(Form& form) override;
  [[noreturn]] void endProgram() override;

  // The message loop, until the program ends.
  [[noreturn]] void run();
  // Brings every native window up to date with the model.
  void sync();

  // Device pixels to a design pixel's side: the primary monitor's dpi over 96, made whole.
  int scale() const;
  bool highResolutionTimer() const { return program_.highResolution(); }
  // Heard before the run time hears of the press; (x, y) in the form's pixels. For a harness.
  std::function<void(const Form& form, int x, int y, int button)> onPress;

 private:
  using Clock = std::chrono::steady_clock;
  struct Shown;  // a form's native window and what it last showed
  struct Beat {
    Clock::time_point due;    // when the next tick is due
    Clock::time_point fired;  // when the last one was due
    bool running = false;
  };

  // NativeInput
  void pressed(int form, int x, int y, int button, int shift) override;
  void closeRequested(int form) override;
  void clicked(int control) override;
  void keyButton(int form, bool cancel) override;
  void timerDue() override;
  void screenMayChange() override;
  void sessionEnding() override;

  // Runs one event: at once, or queued while pump() moves input into the run time.
  void input(const Event& event);
  void afterTurn();
  Form* loadedForm(int id) const;
  Shown* shownOf(const Window& window) const;
  // The native window as the form needs it now, made on its first show.
  Shown* shownFor(Window& window);
  // True when the window was just shown.
  bool syncWindow(Window& window, Shown& shown);
  void syncCanvas(Window& window, Shown& shown);
  void syncForm(Window& window, Shown& shown);
  void syncControls(Window& window, Shown& shown);
  // Draws the form's pixels of area (its pixels, inside frame) into the native bitmap.
  void drawPixels(const Form& form, Shown& shown, const RECT& area);
  void wake();
  // Whether windows of this form take input now: none while one of Windows' boxes or menus is open.
  bool takesInput(int form) const;
  ScreenMetrics readMetrics() const;

  NativeProgram program_;
  std::unordered_map<const Window*, std::unique_ptr<Shown>> shown_;
  std::unordered_map<const Control*, Beat> beats_;
  std::vector<int> modals_;  // forms shown modally, innermost last; 0 for a box or menu of Windows'
  std::unordered_set<const Window*> restacked_;
  mutable std::optional<ScreenMetrics> metrics_;
  mutable int scale_ = 1;
  ScreenMetrics told_;                            // what the run time last heard
  std::optional<std::pair<int, int>> pressedAt_;  // the last press, in device pixels of the screen
  std::vector<std::uint32_t> scratch_;
  bool dirty_ = true;
};

}  // namespace platform::win32
