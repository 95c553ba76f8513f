// The controls that become real Qt widgets (labels, push buttons, images),
// and the conversions they share: fonts and pictures.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "rgn/platform/forms/forms.h"

namespace platform::qt {

// The platform's font names resolved to the fonts the set-up installs.
void installFontSubstitutes();
QFont toQFont(const Font& font);

// cut: coverage is cut at half, as the headless desktop draws; else kept.
QImage toQImage(const Picture& picture, bool cut);

// A child widget that mirrors one control of a form.
class ControlWidget {
 public:
  // nullptr for controls that have no widget of their own (picture boxes, lines, timers).
  static std::unique_ptr<ControlWidget> make(Control& control, QWidget& parent, std::function<void()> onClick);
  virtual ~ControlWidget();

  // Brings the widget up to date; origin is the form's pixel shown at the parent's (0, 0).
  void update(const Control& control, QPoint origin);
  QWidget* widget() const { return widget_; }
  // Deletes the widget once control is back in the event loop: it may be inside its own handler.
  void release();

 protected:
  explicit ControlWidget(QWidget* widget) : widget_(widget) {}
  virtual void updateContent(const Control& control) = 0;

 private:
  QWidget* widget_;
};

}  // namespace platform::qt
