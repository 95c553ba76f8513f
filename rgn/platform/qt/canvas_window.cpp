#include "rgn/platform/qt/canvas_window.h"

#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/qt/form_pixels.h"
#include "rgn/platform/qt/placement.h"
#include "rgn/platform/qt/qt_backend.h"

namespace platform::qt {
namespace {

int roundUp(int pixels) { return (pixels + 127) / 128 * 128; }

}  // namespace

class CanvasWindow::Pixels : public QWindow {
 public:
  Pixels(CanvasWindow& canvas, xcb_connection_t* connection)
      : QWindow(&canvas), canvas_(canvas), connection_(connection) {
    // Qt would otherwise take the focus into a child window that is pressed.
    setFlag(Qt::WindowDoesNotAcceptFocus);
  }

  // Paints rect (this window's pixels).
  void paint(const QRect& rect) {
    const QRect area = rect & QRect(QPoint(0, 0), size());
    if (!canvas_.window_ || area.isEmpty()) return;
    if (backdrop()) {
      paintBackdrop(area);
    } else {
      paintStore(area);
    }
  }

  void paintAll() { paint(QRect(QPoint(0, 0), size())); }

 protected:
  // On X the server fills what comes into view from the backdrop itself.
  void exposeEvent(QExposeEvent* /*event*/) override {
    if (!backdrop_) paintAll();
  }

  void mousePressEvent(QMouseEvent* event) override {
    const QPointF at = event->position();
    canvas_.press(canvas_.frame_.left + static_cast<int>(std::floor(at.x())),
                  canvas_.frame_.top + static_cast<int>(std::floor(at.y())), *event);
  }

 private:
  // The backdrop of this native window, made on first use; nullptr off X.
  x11::Backdrop* backdrop() {
    if (!connection_) return nullptr;
    const auto id = static_cast<xcb_window_t>(winId());
    if (!backdrop_ || backdrop_->window() != id) {
      backdrop_ = x11::Backdrop::make(connection_, id);
      // A visual that wants other pixels is drawn by Qt.
      if (!backdrop_) connection_ = nullptr;
    }
    return backdrop_.get();
  }

  void paintBackdrop(QRect area) {
    const double scale = devicePixelRatio();
    // Where Qt put this window in the canvas's device pixels: position and size scaled apart.
    const QRect g = geometry();
    const QRect native(qRound(g.x() * scale), qRound(g.y() * scale), qRound(g.width() * scale),
                       qRound(g.height() * scale));
    // A new backdrop knows none of its pixels.
    if (backdrop_->reserve(native.width(), native.height())) area = QRect(QPoint(0, 0), size());
    // The canvas's device pixels, whose edges are scaled as the shape's are.
    const RECT& f = canvas_.frame_;
    const RECT device =
        intersect({static_cast<LONG>(std::lround((f.left + area.left()) * scale)),
                   static_cast<LONG>(std::lround((f.top + area.top()) * scale)),
                   static_cast<LONG>(std::lround((f.left + area.right() + 1) * scale)),
                   static_cast<LONG>(std::lround((f.top + area.bottom() + 1) * scale))},
                  {native.left(), native.top(), native.left() + native.width(), native.top() + native.height()});
    if (isEmpty(device)) return;
    // In bands, so that the buffer stays small and each band is one request.
    const int width = device.right - device.left;
    const auto limit = std::min<std::size_t>(backdrop_->maxPixels(), 16384);
    const int rows = std::max(1, static_cast<int>(limit / static_cast<std::size_t>(width)));
    for (int top = device.top; top < device.bottom; top += rows) {
      const RECT band{device.left, top, device.right, std::min(top + rows, static_cast<int>(device.bottom))};
      const int height = band.bottom - band.top;
      pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      composeDevice(canvas_.window_->form(), band, scale, pixels_.data(), scratch_);
      backdrop_->put(band.left - native.left(), band.top - native.top(), width, height, pixels_.data());
    }
    // Sent with the shape, by the sync that paints.
    backdrop_->show(device.left - native.left(), device.top - native.top(), width, device.bottom - device.top);
  }

  void paintStore(const QRect& area) {
    if (!isExposed()) return;
    if (!store_) store_ = std::make_unique<QBackingStore>(this);
    // The store only grows, in steps, so that a sprite that changes its
    // size each frame does not cost a new buffer each frame.
    const QSize needed = store_->size().expandedTo(size());
    if (needed != store_->size()) store_->resize(QSize(roundUp(needed.width()), roundUp(needed.height())));
    store_->beginPaint(area);
    {
      QPainter painter(store_->paintDevice());
      painter.translate(area.topLeft());
      const RECT& f = canvas_.frame_;
      paintForm(painter, canvas_.window_->form(),
                {f.left + area.left(), f.top + area.top(), f.left + area.right() + 1, f.top + area.bottom() + 1});
    }
    store_->endPaint();
    store_->flush(area);
  }

  CanvasWindow& canvas_;
  xcb_connection_t* connection_;
  std::unique_ptr<x11::Backdrop> backdrop_;
  std::unique_ptr<QBackingStore> store_;  // off X
  std::vector<std::uint32_t> pixels_, scratch_;
};

CanvasWindow::CanvasWindow(QtBackend& backend, platform::Window& window, const x11::Hints* hints)
    : backend_(backend),
      window_(&window),
      hints_(hints),
      pixels_(new Pixels(*this, hints ? x11::connection() : nullptr)) {
  // Not shown "without activating": that maps with user time 0, which window managers'
  // focus-stealing prevention answers by flagging the window as demanding attention. It
  // takes no focus anyway, having no input hint.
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
  if (!titled_ || form.Caption() != caption_) {
    titled_ = true;
    caption_ = form.Caption();
    setTitle(QString::fromStdString(caption_));
  }
  if (form.Icon().get() != icon_) {
    icon_ = form.Icon().get();
    setIcon(iconFor(form));
  }
}

void CanvasWindow::place() {
  const platform::Window& w = *window_;
  if (shapeChanged_ || !placement_) placement_ = placeCanvas(w.shape(), w.width(), w.height());
  const NativePlacement& p = *placement_;
  const QRect primary = primaryGeometry();
  const int left = w.x() + p.window.left, top = w.y() + p.window.top;
  const QRect geometry(primary.x() + left, primary.y() + top, p.window.right - p.window.left,
                       p.window.bottom - p.window.top);
  if (this->geometry() != geometry) setGeometry(geometry);
  create();

  // The child first moves and paints, then the shape shows it: each request
  // goes straight to the X server, in this order.
  frame_ = p.pixels;
  if (isEmpty(p.pixels)) {
    if (pixels_->isVisible()) pixels_->hide();
    // What changes while nothing shows is not kept: all is painted when it shows again.
    takeDamage(w.form());
    repaintAll_ = true;
  } else {
    const QRect child(p.pixels.left, p.pixels.top, p.pixels.right - p.pixels.left, p.pixels.bottom - p.pixels.top);
    if (pixels_->geometry() != child) {
      pixels_->setGeometry(child);
      repaintAll_ = true;
    }
    const RECT damage = intersect(takeDamage(w.form()), frame_);
    if (repaintAll_) {
      pixels_->paintAll();
    } else if (!isEmpty(damage)) {
      pixels_->paint(QRect(damage.left - frame_.left, damage.top - frame_.top, damage.right - damage.left,
                           damage.bottom - damage.top));
    }
    repaintAll_ = false;
    if (!pixels_->isVisible()) pixels_->show();
  }

  const WId id = winId();
  // Only the primary monitor shows the game: what lies beyond it, the parked
  // shot line among it, is cut from the shape, on every monitor.
  const QRect onPrimary = QRect(0, 0, primary.width(), primary.height()).translated(-left, -top);
  const bool cut = !onPrimary.contains(QRect(0, 0, geometry.width(), geometry.height()));
  if (cut != shapeCut_ || (cut && cutAt_ != onPrimary)) shapeChanged_ = true;
  shapeCut_ = cut;
  cutAt_ = onPrimary;
  // Every new shape is sent, even one that only moved: two small requests, and the X server stamps each frame.
  if (!shapeChanged_ && shapedWindow_ == id) return;
  shapeChanged_ = false;
  shapedWindow_ = id;
  Region shown;
  if (cut) {
    shown.combine(p.shape,
                  Region::fromRect(onPrimary.left(), onPrimary.top(), onPrimary.right() + 1, onPrimary.bottom() + 1),
                  RGN_AND);
  }
  const Region& shape = cut ? shown : p.shape;
  if (hints_) {
    hints_->setShape(static_cast<xcb_window_t>(id), x11::rectangles(shape, 0, 0, devicePixelRatio()));
    return;
  }
  // Off X, Qt's own mask stands in; a mask that lies outside the window shows nothing.
  QRegion mask;
  for (const xcb_rectangle_t& r : x11::rectangles(shape, 0, 0, 1.0)) mask += QRect(r.x, r.y, r.width, r.height);
  setMask(mask.isEmpty() ? QRegion(-1, -1, 1, 1) : mask);
}

bool CanvasWindow::sync() {
  if (!window_) return false;
  if (!window_->visible()) {
    if (isVisible()) hide();
    takeDamage(window_->form());
    repaintAll_ = true;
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
    hints_->prepareForMap(static_cast<xcb_window_t>(winId()), x11::Hints::Role::Canvas);
    hints_->refuseFocus(static_cast<xcb_window_t>(winId()));
    hints_->watchVisibility(static_cast<xcb_window_t>(winId()));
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
