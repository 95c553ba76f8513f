// What a display must give the forms run time: the screen's measures, native
// windows that mirror the window model, timers, input, and the modal things
// (message boxes, pop-up menus, modal forms). Two back ends implement it: a
// deterministic headless desktop and the real one over Qt.
#pragma once

#include <string>

#include "rgn/platform/gdi/context.h"

namespace platform {

class Window;
class Control;
class Form;
class MenuItem;
class Timer;

class Backend {
 public:
  virtual ~Backend() = default;

  // Read afresh at every use: the work area may change while the game runs.
  virtual ScreenMetrics metrics() const = 0;

  virtual void windowCreated(Window& window) = 0;
  virtual void windowDestroyed(Window& window) = 0;
  virtual void windowChanged(Window& window, unsigned changes) = 0;
  virtual void controlChanged(Control& control) = 0;
  virtual void controlDestroyed(Control& control) = 0;

  // Starting a timer starts a full interval from now.
  virtual void timerStarted(Timer& timer) = 0;
  virtual void timerStopped(Timer& timer) = 0;

  // Moves native input into the run time's queue and sends pending output.
  virtual void pump() = 0;

  // Returns 1 for OK, 6 for Yes, 7 for No.
  virtual int messageBox(const std::string& text, int style, const std::string& caption) = 0;
  // Returns the chosen item, or nullptr when the menu was dismissed.
  virtual MenuItem* popupMenu(MenuItem& menu, Form& owner) = 0;
  // Returns when the form has been unloaded or the program has ended.
  virtual void runModal(Form& form) = 0;

  // Stops the program at once; never returns to the caller.
  [[noreturn]] virtual void endProgram() = 0;
};

}  // namespace platform
