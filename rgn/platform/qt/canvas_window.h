// A canvas: a frameless top-level window the size of the canvas whose
// bounding and input shapes are the canvas's shape, and a child window that
// holds the pixels of what shows. The child is no business of the window
// manager, so it moves and grows in step with the shape. On X the server
// keeps the child's pixels as its background and fills in by itself what a
// new shape shows: a tick sends the shape and nothing else.
#pragma once

#include <QRect>
#include <QWindow>
#include <optional>
#include <string>

#include "rgn/platform/qt/native_window.h"
#include "rgn/platform/qt/placement.h"
#include "rgn/platform/qt/x11.h"

namespace platform::qt {

class QtBackend;

class CanvasWindow : public QWindow, public NativeWindow {
 public:
  CanvasWindow(QtBackend& backend, platform::Window& window, const x11::Hints* hints);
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

 private:
  class Pixels;

  void place();
  void updateDecoration();
  // A press at (x, y) of the canvas's pixels.
  void press(int x, int y, const QMouseEvent& event);

  QtBackend& backend_;
  platform::Window* window_;
  const x11::Hints* hints_;
  Pixels* pixels_;
  RECT frame_{0, 0, 0, 0};  // the child, in the canvas's pixels
  std::optional<NativePlacement> placement_;
  bool shapeCut_ = false;  // whether the shape last sent was cut to the primary monitor
  QRect cutAt_;            // made again when the shape or the geometry changes
  bool shapeChanged_ = true;
  bool repaintAll_ = true;
  WId shapedWindow_ = 0;
  Qt::WindowFlags flags_;
  std::string caption_;
  bool titled_ = false;
  const Picture* icon_ = nullptr;
};

}  // namespace platform::qt
