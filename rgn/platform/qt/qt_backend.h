// The real desktop: every form a top-level Qt window on X11, a canvas shaped
// with the X SHAPE extension; Qt timers, message boxes, menus and nested
// event loops for the modal things.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rgn/platform/forms/backend.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/qt/x11/compositor.h"
#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/hints.h"
#include "rgn/platform/qt/x11/watch.h"
#include "rgn/platform/qt/x11/work_area.h"

class QEventLoop;
class QScreen;

namespace platform::qt {

class NativeWindow;

// Needs a QApplication that outlives it.
class QtBackend : public Backend {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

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

  // Native input, called by the widgets. A press at (x, y) of the form's
  // pixels goes to the picture box under it, else to the form.
  void press(Form& form, int x, int y, int button, int shift);
  void click(int componentId);
  // Enter (cancel false) or Esc (cancel true) in a form.
  void pressButton(Form& form, bool cancel);
  void closeRequested(Form& form);

  // Brings every native window up to date with the model and sends it to X.
  void sync();
  // The same, once the events in hand are handled.
  void scheduleSync();
  // A canvas was asked to show: whether a compositor draws it is looked at.
  void canvasShown();

  // Whether the canvases are windows that no window manager manages: on Xwayland, on X without
  // one, and under one known to leave them where we stack them.
  bool canvasesUnmanaged() const;
  // Whether the back end itself keeps the canvases above other windows and below its own: on X, unmanaged.
  bool stacksCanvases() const;

 private:
  using Clock = std::chrono::steady_clock;
  // A Qt timer fired once per tick, so that the beat is ours to keep.
  struct NativeTimer {
    QTimer* timer = nullptr;
    Clock::time_point due;    // when the next tick is due
    Clock::time_point fired;  // when the last one was due
    bool off = false;         // stopped from its own handler, its Qt timer still armed
  };

  struct Modal {
    int form;  // a component id
    QEventLoop* loop;
  };

  NativeWindow* nativeOf(const Window& window) const;
  // The native window as the form needs it now, made on its first show.
  NativeWindow* nativeFor(Window& window);
  Form* loadedForm(int id) const;
  bool isModal(const Form& form) const;
  // Native input's one way into the run time; what a turn it ran changed is sent.
  void input(const Event& event);
  void tick(Timer& timer);
  void schedule(NativeTimer& native, Clock::time_point due);
  // After each turn of the event loop that we started.
  void afterTurn();
  ScreenMetrics readMetrics() const;
  // Something the game's screen depends on may have changed: looked at once the events in hand are handled.
  void screenMayChange();
  void watchScreen(const QScreen* screen);
  // The run time hears of a new screen, and every native window stands on it.
  void screenChanged();
  // A compositing manager may have started or stopped: the canvases show their shapes as it draws them.
  void compositorMayChange();
  void lookForCompositor();

  // Raises the shown windows from stack[lowest] up, in order; mapped: stack[lowest] was just mapped.
  // Canvases, which no window manager manages, are stacked by stackCanvases instead.
  void raiseFrom(const std::vector<Window*>& stack, std::size_t lowest, bool mapped);
  // The shown canvases, in the game's order, above every other window but our own forms, boxes and menus.
  void stackCanvases();
  // Our shown top-level windows but the canvases.
  static std::unordered_set<std::uint32_t> ourOtherWindows(const std::unordered_set<std::uint32_t>& canvases);
  void windowManagerChanged();
  // No window manager keeps the canvases above other windows: we do, when one covers them.
  void checkCovered();
  // Counts each time a window covers the game: true unless each of them has done so too often of late.
  bool worthRaisingOver(const std::vector<std::uint32_t>& covering);
  // Our forms, message boxes and menus stay above the game.
  void raiseOurBoxes(const std::unordered_set<std::uint32_t>& canvases);
  // A window that covered the game again and again right after it was raised over: another
  // program that keeps itself on top, left there rather than fought in a loop.
  struct Cover {
    int times = 0;
    Clock::time_point last;
  };

  QObject context_;
  QTimer syncTimer_;
  QTimer coverTimer_;
  std::unordered_map<std::uint32_t, Cover> covers_;
  x11::Connection* x_;  // all the x11 parts are null off X
  std::unique_ptr<x11::Hints> hints_;
  std::unique_ptr<x11::WorkArea> workArea_;
  std::unique_ptr<x11::Compositor> compositor_;
  std::unique_ptr<x11::Watch> watch_;
  QTimer compositorTimer_;
  int compositorLooks_ = 0;  // since the compositor last may have changed
  QTimer screenTimer_;
  // Read once per change, not per use: the run time asks many times a frame.
  mutable std::optional<ScreenMetrics> metrics_;
  ScreenMetrics told_;  // what the run time last heard
  QRect toldPrimary_;
  std::optional<QPoint> pressedAt_;                           // the last press, in Qt's global pixels
  std::unordered_map<const Window*, NativeWindow*> natives_;  // each deletes itself when disposed
  std::unordered_map<const Control*, NativeTimer> timers_;
  std::vector<Modal> modals_;
  std::unordered_set<const Window*> restacked_;  // moved in the order or shown since the last sync
};

}  // namespace platform::qt
