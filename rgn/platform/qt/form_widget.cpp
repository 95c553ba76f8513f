/*
 * Shows one form as a top-level Qt widget and hands its input to the back end. Notices from the
 * model mostly just set flags; sync() does the work, in a fixed order: window flags, caption and
 * icon, place and shape, child widgets, and last the pixels. Once dispose() has cleared window_,
 * sync() and the event handlers do nothing with the form.
 */
#include "rgn/platform/qt/form_widget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <cmath>

#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/qt/form_pixels.h"
#include "rgn/platform/qt/qt_backend.h"

namespace platform::qt {

FormWidget::FormWidget(QtBackend& backend, Window& window, x11::Connection* x, const x11::Hints* hints)
    : QWidget(nullptr, Qt::Window),
      backend_(backend),
      window_(&window),
      hints_(hints),
      shape_(x, [this](const QRegion* mask) { mask ? setMask(*mask) : clearMask(); }) {
  // Every pixel is painted from the form's surface, opaque.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Closing this window must not end the program: the back end does that itself, once no form is
  // left.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFont(toQFont(Font{}));
}

FormWidget::~FormWidget() = default;

// Deletion waits for the event loop, so events can still arrive after this; window_ is cleared
// first because the handlers test it.
void FormWidget::dispose() {
  window_ = nullptr;
  controls_.clear();
  hide();
  deleteLater();
}

// Only the shape needs a flag: place() and updateDecoration() compare position, size, caption and
// icon afresh at each sync.
void FormWidget::windowChanged(unsigned changes) {
  if (changes & ChangeShape) shapeChanged_ = true;
}

// Picture boxes and lines are part of the form's own pixels, so a change to one repaints the form.
void FormWidget::controlChanged(Control& control) {
  controlsChanged_ = true;
  if (dynamic_cast<PictureBox*>(&control) || dynamic_cast<Line*>(&control)) repaintAll_ = true;
}

// The map is keyed by address, so an entry left behind could be taken for a later control's.
void FormWidget::controlDestroyed(Control& control) {
  controls_.erase(&control);
  repaintAll_ = true;
}

void FormWidget::setModal(bool modal) {
  const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
  if (windowModality() == wanted) return;
  // The back end calls sync() right after this, which finds the widget hidden and shows it again
  // with the new modality.
  if (isVisible()) hide();
  setWindowModality(wanted);
}

void FormWidget::updateDecoration() {
  const Form& form = window_->form();
  const QString title = QString::fromStdString(form.Caption());
  if (windowTitle() != title) setWindowTitle(title);
  if (form.Icon().get() != icon_) {
    icon_ = form.Icon().get();
    setWindowIcon(iconFor(form));
  }
}

void FormWidget::place() {
  const Window& w = *window_;
  // The model's size is the client area's, and the player cannot change it.
  const QRect primary = primaryGeometry();
  const QRect geometry(primary.x() + w.x(), primary.y() + w.y(), std::max(w.width(), 1), std::max(w.height(), 1));
  if (minimumSize() != geometry.size() || maximumSize() != geometry.size()) setFixedSize(geometry.size());
  if (this->geometry() != geometry) setGeometry(geometry);
  // winId() creates the native window if there is none yet, so the shape can be sent before the
  // first show.
  const WId id = winId();
  const double scale = devicePixelRatioF();
  if (!shapeChanged_ && shape_.current(id, scale)) return;
  shapeChanged_ = false;
  shape_.send(id, w.shape(), 0, 0, scale);
}

void FormWidget::syncControls() {
  if (!controlsChanged_) return;
  controlsChanged_ = false;
  for (Control* control : window_->form().Controls()) {
    auto found = controls_.find(control);
    if (found == controls_.end()) {
      // The handler keeps the control's id, not a pointer that could outlive the control.
      auto made =
          ControlWidget::make(*control, *this, [&backend = backend_, id = control->id()] { backend.click(id); });
      if (!made) continue;
      found = controls_.emplace(control, std::move(made)).first;
    }
    found->second->update(*control, QPoint(0, 0));
  }
}

bool FormWidget::sync() {
  if (!window_) return false;
  if (!window_->visible()) {
    if (isVisible()) hide();
    // Damage gathered while hidden is dropped, since the next show paints everything.
    takeDamage(window_->form());
    return false;
  }
  // Read before anything below can show the widget; it also becomes the result, from which the
  // back end decides what to raise.
  const bool mapping = !isVisible();
  const Qt::WindowFlags flags = flagsFor(*window_);
  if (flags != flags_) {
    flags_ = flags;
    if (isVisible()) {
      // setWindowFlags would hide a shown window; the native window takes them as they are.
      overrideWindowFlags(flags);
      if (windowHandle()) windowHandle()->setFlags(flags);
    } else {
      setWindowFlags(flags);
    }
  }
  updateDecoration();
  place();
  syncControls();
  const RECT damage = takeDamage(window_->form()).bounds();
  if (!mapping) {
    if (repaintAll_) {
      repaint();
    } else if (!isEmpty(damage)) {
      repaint(damage.left, damage.top, damage.right - damage.left, damage.bottom - damage.top);
    }
    repaintAll_ = false;
    return false;
  }
  // The first expose paints everything.
  repaintAll_ = false;
  if (hints_) {
    hints_->prepareForMap(static_cast<std::uint32_t>(winId()), x11::Hints::Role::Form);
    // Told when it lies under a canvas, which then goes below it.
    if (backend_.stacksCanvases()) hints_->watchVisibility(static_cast<std::uint32_t>(winId()));
  }
  show();
  activateWindow();
  return true;
}

void FormWidget::paintEvent(QPaintEvent* event) {
  if (!window_) return;
  QPainter painter(this);
  for (const QRect& r : event->region()) {
    painter.save();
    painter.translate(r.topLeft());
    // QRect's right() and bottom() are inclusive, RECT's are not: a rectangle at x 10, 20 wide,
    // has right() 29 and gives 30.
    paintForm(painter, window_->form(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    painter.restore();
  }
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
  const int button = toButton(event->button());
  if (!window_ || button == 0) return;
  const QPointF at = event->position();
  // Positions can be fractional on a scaled display: 12.5 still lies in form pixel 12.
  backend_.press(window_->form(), static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())), button,
                 toShift(event->modifiers()));
}

// The second press of a double click has already come as a press of its own.
void FormWidget::mouseDoubleClickEvent(QMouseEvent* /*event*/) {}

void FormWidget::keyPressEvent(QKeyEvent* event) {
  if (!window_) return;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: backend_.pressButton(window_->form(), false); break;
    case Qt::Key_Escape: backend_.pressButton(window_->form(), true); break;
    default: QWidget::keyPressEvent(event); break;
  }
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // The run time decides whether the form closes.
  event->ignore();
  // The form may be disposed of during this call; deleteLater() keeps the widget alive until the
  // handler has returned.
  if (window_) backend_.closeRequested(window_->form());
}

}  // namespace platform::qt
