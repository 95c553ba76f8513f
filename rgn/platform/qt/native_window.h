// What the back end asks of a form's native window, whichever kind it is: a
// canvas (border style 0) or a window with a frame.
#pragma once

#include <QIcon>
#include <QRect>
#include <QWindow>
#include <Qt>

#include "rgn/platform/forms/forms.h"

namespace platform::qt {

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual bool isCanvas() const = 0;
  virtual void windowChanged(unsigned changes) = 0;
  virtual void controlChanged(Control& control) = 0;
  virtual void controlDestroyed(Control& control) = 0;
  // Qt takes a new modality only when a window is shown: a change hides it until the next sync.
  virtual void setModal(bool modal) = 0;
  // Brings the native window up to date with the model; true when it was just mapped.
  virtual bool sync() = 0;
  virtual void raise() = 0;
  virtual WId nativeId() = 0;
  // The form is gone: hides, forgets it, and deletes itself once back in the
  // event loop, since this may run inside one of its own handlers.
  virtual void dispose() = 0;
};

// What both kinds share: the window manager's flags for a form, its icon,
// and the run time's names for buttons and modifier keys.
Qt::WindowFlags flagsFor(const Window& window);
// The primary monitor, in Qt's device-independent pixels: the game's screen,
// whose top-left corner is the origin of every place the run time gives.
QRect primaryGeometry();
QIcon iconFor(const Form& form);
int toButton(Qt::MouseButton button);  // 0 for buttons the run time does not know
int toShift(Qt::KeyboardModifiers modifiers);

}  // namespace platform::qt
