// A canvas: a frameless top-level window over the strip of the canvas its
// sprites show in, whose input shape is the canvas's shape there. What shows
// is the shape: by the bounding shape, or where a compositor draws the window,
// by the alpha of the pixels. On X the server keeps the pixels as the window's
// background and fills in by itself what a new shape shows: a tick sends the
// pixels that changed, all shown by one request, and how the shape changed.
#pragma once

#include <QRect>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rgn/platform/forms/placement.h"
#include "rgn/platform/qt/native_window.h"
#include "rgn/platform/qt/window_shape.h"
#include "rgn/platform/qt/x11/compositor.h"
#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/hints.h"
#include "rgn/platform/qt/x11/press_window.h"

namespace platform::qt {

class QtBackend;

class CanvasWindow : public QWindow, public NativeWindow {
 public:
  // x, hints and compositor: nullptr off X.
  CanvasWindow(QtBackend& backend, platform::Window& window, x11::Connection* x, const x11::Hints* hints,
               x11::Compositor* compositor);
  ~CanvasWindow() override;

  bool isCanvas() const override { return true; }
  void windowChanged(unsigned changes) override;
  void controlChanged(Control& control) override;
  void controlDestroyed(Control& control) override;
  void setModal(bool modal) override;
  bool sync() override;
  void raise() override { QWindow::raise(); }
  WId nativeId() override { return winId(); }
  void dispose() override;

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;

 private:
  class Pixels;

  // Places the native window, paints, and shapes it, in that order.
  void place();
  // A new placement when the shape or the screen changed: true then.
  bool updatePlacement(const QRect& primary);
  // Where the native window stands now in the canvas's pixels; empty before it is placed.
  RECT standing(const QRect& primary) const;
  // The native window goes where the placement puts it.
  void moveWindow(const QRect& primary);
  // For a placement with nothing in its shape.
  void showNothing();
  // The pixels that changed since the frame was before go to the window.
  void showPixels(const RECT& before);
  // What the form damaged, and what the frame gained since it was before; or repaintAll_.
  Region damageSince(const RECT& before);
  // The pixels' alpha follows the placement's shape: returns where it changed, in the canvas's pixels.
  Region followAlpha();
  // replaced: the placement is new.
  void sendShape(bool replaced);
  void updateDecoration();
  // Where a compositor draws the canvas on X, a press window takes its presses; elsewhere none.
  void updatePresses(bool byAlpha);
  // The press window goes where the canvas stands now, when that changed.
  void followCanvas();
  // The window that takes the presses in the native window's place, or 0.
  std::uint32_t pressesWindow() const { return presses_ ? presses_->window() : 0; }
  // A press at (x, y) of the canvas's pixels.
  void press(int x, int y, int button, int shift);

  QtBackend& backend_;
  platform::Window* window_;
  const x11::Hints* hints_;
  x11::Compositor* compositor_;
  x11::Connection* x_;
  std::unique_ptr<x11::PressWindow> presses_;
  QRect pressesAt_;  // where the canvas stood, and its size in device pixels, when the press window last followed it
  std::unique_ptr<Pixels> pixels_;
  RECT frame_{0, 0, 0, 0};  // the native window, in the canvas's pixels
  std::optional<NativePlacement> placement_;
  RECT screen_{0, 0, 0, 0};    // the primary monitor in the canvas's pixels, when placed
  QRect wanted_;               // where the canvas stands, in Qt's global pixels; null before it is placed
  int putBacks_ = 0;           // since it last moved of its own accord
  bool awaitingMove_ = false;  // asked a window manager to move it, which has not yet
  bool shapeChanged_ = true;
  bool repaintAll_ = true;
  WindowShape shape_;
  Qt::WindowFlags flags_;
  std::string caption_;
  bool titled_ = false;
  const Picture* icon_ = nullptr;
};

}  // namespace platform::qt
