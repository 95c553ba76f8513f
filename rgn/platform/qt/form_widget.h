// A form with a frame (the version dialog): a top-level widget that shows the
// form's pixels and holds real widgets for its labels, buttons and images.
#pragma once

#include <QWidget>
#include <memory>
#include <unordered_map>

#include "rgn/platform/qt/controls.h"
#include "rgn/platform/qt/native_window.h"
#include "rgn/platform/qt/window_shape.h"
#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/hints.h"

namespace platform::qt {

class QtBackend;

class FormWidget : public QWidget, public NativeWindow {
 public:
  // x and hints: nullptr off X.
  FormWidget(QtBackend& backend, Window& window, x11::Connection* x, const x11::Hints* hints);
  ~FormWidget() override;

  bool isCanvas() const override { return false; }
  void windowChanged(unsigned changes) override;
  void controlChanged(Control& control) override;
  void controlDestroyed(Control& control) override;
  void setModal(bool modal) override;
  bool sync() override;
  void raise() override { QWidget::raise(); }
  WId nativeId() override { return winId(); }
  void dispose() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void updateDecoration();
  void place();
  void syncControls();

  QtBackend& backend_;
  Window* window_;
  const x11::Hints* hints_;
  WindowShape shape_;
  bool shapeChanged_ = true;
  bool repaintAll_ = true;
  bool controlsChanged_ = true;
  Qt::WindowFlags flags_;
  // Only compared with the form's current picture, never dereferenced.
  const Picture* icon_ = nullptr;
  // Filled by syncControls(); controls that get no widget have no entry.
  std::unordered_map<const Control*, std::unique_ptr<ControlWidget>> controls_;
};

}  // namespace platform::qt
