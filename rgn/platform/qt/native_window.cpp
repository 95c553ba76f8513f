/*
 * Stateless conversions from the run time's forms to Qt's window flags and icons, and from Qt's
 * buttons and modifier keys to the run time's codes.
 */
#include "rgn/platform/qt/native_window.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/qt/controls.h"
#include "rgn/platform/qt/plain_icon.h"

namespace platform::qt {

QRect primaryGeometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen connected, a fixed area at the origin still gives callers somewhere to place
  // windows.
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

Qt::WindowFlags flagsFor(const Window& window) {
  const Form& form = window.form();
  Qt::WindowFlags flags;
  if (form.BorderStyle() == 0) {
    flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
  } else {
    const bool dialog = form.BorderStyle() == 3;
    // CustomizeWindowHint turns off the default title bar hints, so the ones wanted are named one
    // by one; a dialog (style 3) gets no minimize or maximize button, whatever the form says.
    flags = (dialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (!dialog && form.MinButton()) flags |= Qt::WindowMinimizeButtonHint;
    if (!dialog && form.MaxButton()) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (window.topmost()) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

QIcon iconFor(const Form& form) {
  const auto& icon = form.Icon();
  return icon ? plainIcon(QPixmap::fromImage(toQImage(*icon, false))) : QIcon();
}

int toButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
  }
}

int toShift(Qt::KeyboardModifiers modifiers) {
  // The keys add up as bits: Shift with Alt gives 1 + 4 = 5.
  return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
         (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace platform::qt
