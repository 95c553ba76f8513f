#include "rgn/platform/qt/canvas_window.h"

#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "rgn/platform/qt/form_pixels.h"
#include "rgn/platform/qt/placement.h"
#include "rgn/platform/qt/qt_backend.h"

namespace platform::qt {
namespace {

int roundUp(int pixels) { return (pixels + 127) / 128 * 128; }

}  // namespace

class CanvasWindow::Pixels : public QWindow {
 public:
  explicit Pixels(CanvasWindow& canvas) : QWindow(&canvas), canvas_(canvas), store_(this) {
    // Qt would otherwise take the focus into a child window that is pressed.
    setFlag(Qt::WindowDoesNotAcceptFocus);
  }

  // Paints rect (this window's pixels) and sends it to the X server at once.
  void paint(const QRect& rect) {
    const QRect area = rect & QRect(QPoint(0, 0), size());
    if (!canvas_.window_ || !isExposed() || area.isEmpty()) return;
    // The store only grows, in steps, so that a sprite that changes its
    // size each frame does not cost a new buffer each frame.
    const QSize needed = store_.size().expandedTo(size());
    if (needed != store_.size()) store_.resize(QSize(roundUp(needed.width()), roundUp(needed.height())));
    store_.beginPaint(area);
    {
      QPainter painter(store_.paintDevice());
      painter.translate(area.topLeft());
      const RECT& f = canvas_.frame_;
      paintForm(painter, canvas_.window_->form(),
                {f.left + area.left(), f.top + area.top(), f.left + area.right() + 1, f.top + area.bottom() + 1});
    }
    store_.endPaint();
    store_.flush(area);
  }

  void paintAll() { paint(QRect(QPoint(0, 0), size())); }

 protected:
  void exposeEvent(QExposeEvent* /*event*/) override { paintAll(); }

  void mousePressEvent(QMouseEvent* event) override {
    const QPointF at = event->position();
    canvas_.press(canvas_.frame_.left + static_cast<int>(std::floor(at.x())),
                  canvas_.frame_.top + static_cast<int>(std::floor(at.y())), *event);
  }

 private:
  CanvasWindow& canvas_;
  QBackingStore store_;
};

CanvasWindow::CanvasWindow(QtBackend& backend, platform::Window& window, const x11::Hints* hints)
    : backend_(backend), window_(&window), hints_(hints), pixels_(new Pixels(*this)) {
  // Qt's xcb platform reads this to map the window without activating it.
  setProperty("_q_showWithoutActivating", true);
}

CanvasWindow::~CanvasWindow() = default;

void CanvasWindow::dispose() {
  window_ = nullptr;
  hide();
  deleteLater();
}

void CanvasWindow::windowChanged(unsigned changes) {
  if (changes & (ChangeGeometry | ChangeShape)) shapeChanged_ = true;
}

void CanvasWindow::controlChanged(Control& control) {
  if (dynamic_cast<PictureBox*>(&control) || dynamic_cast<Line*>(&control)) repaintAll_ = true;
}

void CanvasWindow::controlDestroyed(Control& /*control*/) { repaintAll_ = true; }

void CanvasWindow::setModal(bool modal) {
  const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
  if (modality() == wanted) return;
  if (isVisible()) hide();
  setModality(wanted);
}

void CanvasWindow::updateDecoration() {
  const Form& form = window_->form();
  const QString title = QString::fromStdString(form.Caption());
  if (this->title() != title) setTitle(title);
  if (form.Icon().get() != icon_) {
    icon_ = form.Icon().get();
    setIcon(iconFor(form));
  }
}

void CanvasWindow::place() {
  const platform::Window& w = *window_;
  const Placement p = placeCanvas(w.shape(), w.width(), w.height());
  const QRect geometry(w.x() + p.window.left, w.y() + p.window.top, p.window.right - p.window.left,
                       p.window.bottom - p.window.top);
  if (this->geometry() != geometry) setGeometry(geometry);
  create();

  // The child first moves and paints, then the shape shows it: each request
  // goes straight to the X server, in this order.
  if (isEmpty(p.pixels)) {
    if (pixels_->isVisible()) pixels_->hide();
  } else {
    const QRect child(p.pixels.left, p.pixels.top, p.pixels.right - p.pixels.left, p.pixels.bottom - p.pixels.top);
    if (pixels_->geometry() != child) {
      pixels_->setGeometry(child);
      repaintAll_ = true;
    }
    if (!pixels_->isVisible()) pixels_->show();
  }
  frame_ = p.pixels;
  const RECT damage = intersect(takeDamage(w.form()), frame_);
  if (repaintAll_) {
    pixels_->paintAll();
  } else if (!isEmpty(damage)) {
    pixels_->paint(QRect(damage.left - frame_.left, damage.top - frame_.top, damage.right - damage.left,
                         damage.bottom - damage.top));
  }
  repaintAll_ = false;

  const WId id = winId();
  // Every new shape is sent, even one that only moved: two small requests, and the X server stamps each frame.
  if (!shapeChanged_ && shapedWindow_ == id) return;
  shapeChanged_ = false;
  shapedWindow_ = id;
  if (hints_) {
    hints_->setShape(static_cast<xcb_window_t>(id), x11::rectangles(p.shape, 0, 0, devicePixelRatio()));
    return;
  }
  // Off X, Qt's own mask stands in; a mask that lies outside the window shows nothing.
  QRegion mask;
  for (const xcb_rectangle_t& r : x11::rectangles(p.shape, 0, 0, 1.0)) mask += QRect(r.x, r.y, r.width, r.height);
  setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
}

bool CanvasWindow::sync() {
  if (!window_) return false;
  if (!window_->visible()) {
    if (isVisible()) hide();
    takeDamage(window_->form());
    return false;
  }
  const bool mapping = !isVisible();
  const Qt::WindowFlags flags = flagsFor(*window_);
  if (flags != flags_) {
    flags_ = flags;
    setFlags(flags);
  }
  updateDecoration();
  place();
  if (!mapping) return false;
  if (hints_) {
    hints_->prepareForMap(static_cast<xcb_window_t>(winId()), true);
    hints_->refuseFocus(static_cast<xcb_window_t>(winId()));
  }
  show();
  return true;
}

void CanvasWindow::press(int x, int y, const QMouseEvent& event) {
  const int button = toButton(event.button());
  if (window_ && button != 0) backend_.press(window_->form(), x, y, button, toShift(event.modifiers()));
}

bool CanvasWindow::event(QEvent* event) {
  if (event->type() == QEvent::Close) {
    // The run time decides whether the form closes.
    event->ignore();
    if (window_) backend_.closeRequested(window_->form());
    return true;
  }
  return QWindow::event(event);
}

}  // namespace platform::qt
