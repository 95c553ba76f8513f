#include "rgn/platform/qt/canvas_window.h"

#include <QBackingStore>
#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSurfaceFormat>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "rgn/platform/forms/placement.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/qt/form_pixels.h"
#include "rgn/platform/qt/qt_backend.h"
#include "rgn/platform/qt/x11/backdrop.h"

namespace platform::qt {
namespace {

int roundUp(int pixels) { return (pixels + 127) / 128 * 128; }

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// The canvas's pixels: on X its native window's background, which the server fills in by itself
// wherever the shape shows; off X, Qt's backing store.
class CanvasWindow::Pixels {
 public:
  Pixels(CanvasWindow& canvas, x11::Connection* x) : canvas_(canvas), x_(x) {}

  // Whether the pixels carry alpha: then only those inside the shape are opaque.
  bool alpha() { return backdrop() && backdrop_->alpha(); }
  // Whether they are the window's background, which the server draws: else Qt draws them.
  bool onServer() { return backdrop() != nullptr; }
  // All of this window's pixels become nothing at all, shown with the rest of the frame.
  void clear() {
    if (!backdrop_ || size().isEmpty()) return;
    const double scale = devicePixelRatio();
    const int width = qRound(this->width() * scale), height = qRound(this->height() * scale);
    // A parked window is cleared each time the game parks it again: once shows it.
    if (blank_ == QSize(width, height)) return;
    backdrop_->clear(0, 0, width, height);
    unshown_ = {0, 0, width, height};
    shadowFrame_ = {0, 0, 0, 0};
    blank_ = QSize(width, height);
  }

  // The window shows at once all that was put since the last time: one request, which a
  // compositor draws whole, where a request for each box put could be drawn between two of them.
  void showPut() {
    if (!backdrop_ || isEmpty(unshown_)) return;
    backdrop_->show(unshown_.left, unshown_.top, unshown_.right - unshown_.left, unshown_.bottom - unshown_.top);
    unshown_ = {0, 0, 0, 0};
  }

  // Paints what changed in damage (the canvas's pixels), or with nullptr all of this window; and
  // reshaped as it is, whether its colours changed or not: where only the alpha changes with the shape.
  void paint(const Region* damage, const Region& reshaped) {
    if (!canvas_.window_ || size().isEmpty()) return;
    if (backdrop()) {
      paintBackdrop(damage, reshaped);
      return;
    }
    const RECT& f = canvas_.frame_;
    const RECT area = damage ? intersect(damage->bounds(), f) : f;
    if (!isEmpty(area)) {
      paintStore(QRect(area.left - f.left, area.top - f.top, area.right - area.left, area.bottom - area.top));
    }
  }

  // On X the server fills what comes into view from the backdrop itself.
  void exposed() {
    if (!backdrop_) paint(nullptr, Region());
  }

 private:
  QSize size() const { return canvas_.size(); }
  int width() const { return canvas_.width(); }
  int height() const { return canvas_.height(); }
  double devicePixelRatio() const { return canvas_.devicePixelRatio(); }

  // The backdrop of this native window, made on first use; nullptr off X.
  x11::Backdrop* backdrop() {
    if (!x_) return nullptr;
    const auto id = static_cast<std::uint32_t>(canvas_.winId());
    if (!backdrop_ || backdrop_->window() != id) {
      backdrop_ = x11::Backdrop::make(*x_, id);
      blank_ = QSize();
      // A visual that wants other pixels is drawn by Qt.
      if (!backdrop_) x_ = nullptr;
    }
    return backdrop_.get();
  }

  void paintBackdrop(const Region* damage, const Region& reshaped) {
    const double scale = devicePixelRatio();
    const RECT& f = canvas_.frame_;
    // A new backdrop knows none of its pixels, nor one whose window moved.
    if (backdrop_->reserve(qRound(width() * scale), qRound(height() * scale)) || !grownFrom(shadowFrame_, f))
      damage = nullptr;
    if (!damage) {
      remember();
      upload(f, scale);
      return;
    }
    Region old;
    if (!same(shadowFrame_, f)) {
      // Grown from the same corner, the window keeps what it showed; only the part it gained is new.
      const RECT before = shadowFrame_;
      for (const RECT& gained : widen()) {
        if (!isEmpty(gained)) upload(gained, scale);
      }
      old.combine(*damage, Region::fromRect(before.left, before.top, before.right, before.bottom), RGN_AND);
      damage = &old;
    }
    // Only the pixels that differ from those the server has go to it: a frame
    // that draws every sprite again changes a few of them.
    std::vector<RECT> changed;
    const int stride = f.right - f.left;
    for (const pixman_box32_t& b : damage->boxes()) {
      const RECT d = intersect({b.x1, b.y1, b.x2, b.y2}, f);
      if (isEmpty(d)) continue;
      const int w = d.right - d.left;
      fresh_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(d.bottom - d.top));
      composeOpaque(canvas_.window_->form(), d, fresh_.data(), w);
      RECT c{d.right, d.bottom, d.left, d.top};
      for (int y = d.top; y < d.bottom; ++y) {
        std::uint32_t* kept = shadow_.data() + static_cast<std::ptrdiff_t>(y - f.top) * stride + (d.left - f.left);
        const std::uint32_t* now = fresh_.data() + static_cast<std::ptrdiff_t>(y - d.top) * w;
        const auto first = std::mismatch(now, now + w, kept).first;
        if (first == now + w) continue;
        int last = w;
        while (now[last - 1] == kept[last - 1]) --last;
        c = {std::min<LONG>(c.left, d.left + static_cast<LONG>(first - now)), std::min<LONG>(c.top, y),
             std::max<LONG>(c.right, d.left + last), std::max<LONG>(c.bottom, y + 1)};
        std::copy(now, now + w, kept);
      }
      if (!isEmpty(c)) changed.push_back(c);
    }
    for (const RECT& r : reshaped.rects()) {
      const RECT c = intersect(r, f);
      if (!isEmpty(c)) changed.push_back(c);
    }
    if (changed.empty()) return;
    const Region all(changed);
    const RECT bounds = all.bounds();
    // A shape that moves changes the alpha along its edges in many small boxes: near each other,
    // they cost less as one box, composed and put once, than each as a request of its own.
    constexpr long kOneBox = 16384;
    if (changed.size() == 1 ||
        static_cast<long>(bounds.right - bounds.left) * (bounds.bottom - bounds.top) <= kOneBox) {
      upload(bounds, scale);
      return;
    }
    // Boxes that overlap go once.
    for (const RECT& c : all.rects()) upload(c, scale);
  }

  static bool grownFrom(const RECT& before, const RECT& now) {
    return !isEmpty(before) && before.left == now.left && before.top == now.top && before.right <= now.right &&
           before.bottom <= now.bottom;
  }

  // The kept pixels take the frame's new size, from the same corner; the part gained, returned, is composed.
  std::array<RECT, 2> widen() {
    const RECT& f = canvas_.frame_;
    const RECT before = shadowFrame_;
    const int stride = f.right - f.left, had = before.right - before.left;
    std::vector<std::uint32_t> grown(static_cast<std::size_t>(stride) * static_cast<std::size_t>(f.bottom - f.top));
    for (int y = 0; y < before.bottom - before.top; ++y) {
      std::copy_n(shadow_.data() + static_cast<std::ptrdiff_t>(y) * had, had,
                  grown.data() + static_cast<std::ptrdiff_t>(y) * stride);
    }
    shadow_ = std::move(grown);
    shadowFrame_ = f;
    const std::array<RECT, 2> gained{RECT{before.right, f.top, f.right, f.bottom},
                                     RECT{f.left, before.bottom, before.right, f.bottom}};
    for (const RECT& g : gained) {
      if (isEmpty(g)) continue;
      composeOpaque(canvas_.window_->form(), g,
                    shadow_.data() + static_cast<std::ptrdiff_t>(g.top - f.top) * stride + (g.left - f.left), stride);
    }
    return gained;
  }

  // The pixels the server is given are kept, in the canvas's pixels, to see what changes.
  void remember() {
    const RECT& f = canvas_.frame_;
    shadowFrame_ = f;
    shadow_.resize(static_cast<std::size_t>(f.right - f.left) * static_cast<std::size_t>(f.bottom - f.top));
    composeOpaque(canvas_.window_->form(), f, shadow_.data(), f.right - f.left);
  }

  // Puts the pixels of area (the canvas's pixels) into the backdrop and shows them.
  void upload(const RECT& area, double scale) {
    const RECT& f = canvas_.frame_;
    // This window's place in the canvas's device pixels: scales are whole, so its edges are too.
    const auto left = static_cast<LONG>(std::lround(f.left * scale));
    const auto top = static_cast<LONG>(std::lround(f.top * scale));
    const RECT device = intersect(
        {static_cast<LONG>(std::lround(area.left * scale)), static_cast<LONG>(std::lround(area.top * scale)),
         static_cast<LONG>(std::lround(area.right * scale)), static_cast<LONG>(std::lround(area.bottom * scale))},
        {left, top, left + qRound(width() * scale), top + qRound(height() * scale)});
    if (isEmpty(device)) return;
    blank_ = QSize();
    // In bands, so that the buffer stays small and each band is one request.
    const int width = device.right - device.left;
    const auto limit = std::min<std::size_t>(backdrop_->maxPixels(), 16384);
    const int rows = std::max(1, static_cast<int>(limit / static_cast<std::size_t>(width)));
    for (int y = device.top; y < device.bottom; y += rows) {
      const RECT band{device.left, y, device.right, std::min(y + rows, static_cast<int>(device.bottom))};
      const int height = band.bottom - band.top;
      pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      composeDevice(canvas_.window_->form(), band, scale, pixels_.data(), scratch_);
      if (backdrop_->alpha())
        x11::keepOpaque(pixels_.data(), band.left, band.top, width, height, canvas_.shape_.opaque());
      backdrop_->put(band.left - left, band.top - top, width, height, pixels_.data());
    }
    // Shown with the rest of the frame.
    const RECT put{device.left - left, device.top - top, device.right - left, device.bottom - top};
    unshown_ = isEmpty(unshown_) ? put
                                 : RECT{std::min(unshown_.left, put.left), std::min(unshown_.top, put.top),
                                        std::max(unshown_.right, put.right), std::max(unshown_.bottom, put.bottom)};
  }

  void paintStore(const QRect& area) {
    if (!canvas_.isExposed()) return;
    if (!store_) store_ = std::make_unique<QBackingStore>(&canvas_);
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
  x11::Connection* x_;  // nullptr off X, or once the visual is found to want other pixels
  std::unique_ptr<x11::Backdrop> backdrop_;
  std::unique_ptr<QBackingStore> store_;  // off X
  std::vector<std::uint32_t> pixels_, scratch_, fresh_;
  std::vector<std::uint32_t> shadow_;  // what the backdrop holds, in the canvas's pixels of shadowFrame_
  RECT shadowFrame_{0, 0, 0, 0};
  RECT unshown_{0, 0, 0, 0};  // what was put and is not shown yet, in this window's device pixels
  QSize blank_;               // the device pixels that show nothing since they were cleared, if none were put since
};

CanvasWindow::CanvasWindow(QtBackend& backend, platform::Window& window, x11::Connection* x, const x11::Hints* hints,
                           x11::Compositor* compositor)
    : backend_(backend),
      window_(&window),
      hints_(hints),
      compositor_(compositor),
      x_(x),
      pixels_(std::make_unique<Pixels>(*this, x)),
      shape_(x, [this](const QRegion* mask) { setMask(mask ? *mask : QRegion()); }) {
  // Not shown "without activating": that maps with user time 0, which window managers'
  // focus-stealing prevention answers by flagging the window as demanding attention. It
  // takes no focus anyway, having no input hint.
  if (hints_ && hints_->compositing()) {
    // Qt then picks a visual with alpha where the server has one, for the pixels too: compositors that
    // draw a window whole, ignoring its shape, show only what is opaque.
    QSurfaceFormat alpha = format();
    alpha.setAlphaBufferSize(8);
    setFormat(alpha);
  }
}

CanvasWindow::~CanvasWindow() = default;

void CanvasWindow::dispose() {
  window_ = nullptr;
  presses_.reset();
  hide();
  deleteLater();
}

void CanvasWindow::windowChanged(unsigned changes) {
  if (changes & (ChangeGeometry | ChangeShape)) shapeChanged_ = true;
  // A window manager may move it again after the screen changed.
  if (changes & ChangeGeometry) putBacks_ = 0;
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
  const QRect primary = primaryGeometry();
  const bool replaced = updatePlacement(primary);
  moveWindow(primary);
  const bool byAlpha = pixels_->alpha() && compositor_ && compositor_->draws();
  shape_.showByAlpha(byAlpha);
  updatePresses(byAlpha);
  // Each request goes straight to the X server, in this order, and a compositor may draw the
  // screen between any two: the frame's pixels go in one request. Where their alpha shows the
  // shape, the shape that follows changes nothing the compositor draws; without, the pixels go
  // where the old shape hides them (but for those that change under it), and the new shape shows them.
  const RECT before = frame_;
  frame_ = placement_->window;
  // A window manager moves a window it manages in its own time, and copies its shape onto its frame in
  // between: until the window stands where it was asked, it shows nothing, neither where it was nor
  // half drawn where it goes.
  if (placement_->shape.empty() || awaitingMove_) {
    showNothing();
  } else {
    showPixels(before);
  }
  pixels_->showPut();
  sendShape(replaced);
}

bool CanvasWindow::updatePlacement(const QRect& primary) {
  const platform::Window& w = *window_;
  // The primary monitor in the canvas's pixels.
  const RECT screen{-w.x(), -w.y(), primary.width() - w.x(), primary.height() - w.y()};
  if (!shapeChanged_ && placement_ && same(screen, screen_)) return false;
  placement_ = placeCanvas(w.shape(), w.width(), w.height(), screen, standing(primary));
  shapeChanged_ = false;
  screen_ = screen;
  return true;
}

RECT CanvasWindow::standing(const QRect& primary) const {
  if (wanted_.isNull()) return {0, 0, 0, 0};
  const int left = wanted_.x() - primary.x() - window_->x(), top = wanted_.y() - primary.y() - window_->y();
  return {left, top, left + wanted_.width(), top + wanted_.height()};
}

void CanvasWindow::moveWindow(const QRect& primary) {
  const RECT& r = placement_->window;
  const QRect geometry(primary.x() + window_->x() + r.left, primary.y() + window_->y() + r.top, r.right - r.left,
                       r.bottom - r.top);
  if (wanted_ != geometry) {
    wanted_ = geometry;
    putBacks_ = 0;
  }
  // A window that is not mapped moves at once; one the window manager insists on placing shows where it is.
  if (!isVisible() || putBacks_ >= 3) awaitingMove_ = false;
  if (this->geometry() != geometry) {
    // Qt's geometry is where the server last said the window stands.
    if (isVisible() && putBacks_ < 3 && hints_ && hints_->windowManager() && !(flags() & Qt::BypassWindowManagerHint)) {
      awaitingMove_ = true;
    }
    setGeometry(geometry);
  }
  create();
}

void CanvasWindow::showNothing() {
  // What changes while nothing shows is not kept: all is painted when it shows again.
  takeDamage(window_->form());
  repaintAll_ = true;
  // Where the alpha shows the shape, the window's bounding shape stays its rectangle: what showed turns
  // transparent, wherever the canvas stands now.
  if (pixels_->alpha()) {
    shape_.followAlpha(Region(), placement_->window.left, placement_->window.top, devicePixelRatio());
    pixels_->clear();
  }
}

void CanvasWindow::showPixels(const RECT& before) {
  Region damage = damageSince(before);
  // The pixels' alpha follows the shape: where it grew or shrank they go to the server again.
  const Region reshaped = pixels_->alpha() ? followAlpha() : Region();
  pixels_->paint(repaintAll_ ? nullptr : &damage, reshaped);
  repaintAll_ = false;
}

Region CanvasWindow::damageSince(const RECT& before) {
  Region damage = takeDamage(window_->form());
  // A window that grew from the same corner keeps its pixels; what it gained is new.
  if (before.left != frame_.left || before.top != frame_.top) repaintAll_ = true;
  if (!repaintAll_ && !same(before, frame_)) {
    Region gained;
    gained.combine(Region::fromRect(frame_.left, frame_.top, frame_.right, frame_.bottom),
                   Region::fromRect(before.left, before.top, before.right, before.bottom), RGN_DIFF);
    damage.unite(damage, gained);
  }
  return damage;
}

Region CanvasWindow::followAlpha() {
  const NativePlacement& p = *placement_;
  return shape_.followAlpha(p.shape, p.window.left, p.window.top, devicePixelRatio());
}

void CanvasWindow::sendShape(bool replaced) {
  const NativePlacement& p = *placement_;
  const double scale = devicePixelRatio();
  if (awaitingMove_) {
    const Region nothing;
    shape_.send(winId(), &nothing, -p.window.left, -p.window.top, scale);
    return;
  }
  // A native window made again, or a new scale, knows none of the shape.
  if (replaced || !shape_.current(winId(), scale, pressesWindow())) {
    shape_.send(winId(), &p.shape, -p.window.left, -p.window.top, scale, pressesWindow());
  }
}

void CanvasWindow::updatePresses(bool byAlpha) {
  // On Xwayland the Wayland compositor gives a press to the window whose input shape holds it, and an
  // input-only window has no surface to hold one.
  if (!byAlpha || !x_ || !hints_ || hints_->xwayland()) {
    presses_.reset();
    pressesAt_ = QRect();
    return;
  }
  const auto id = static_cast<std::uint32_t>(winId());
  if (!presses_ || presses_->canvas() != id) {
    presses_ = std::make_unique<x11::PressWindow>(*x_, id, [this](int x, int y, int button, unsigned state) {
      const double scale = devicePixelRatio();
      const int b = button == 1 ? vbLeftButton : button == 2 ? vbMiddleButton : button == 3 ? vbRightButton : 0;
      // X's Shift, Control and Mod1 (Alt).
      const int shift = (state & 1U ? 1 : 0) | (state & 4U ? 2 : 0) | (state & 8U ? 4 : 0);
      press(frame_.left + static_cast<int>(std::floor(x / scale)), frame_.top + static_cast<int>(std::floor(y / scale)),
            b, shift);
    });
    pressesAt_ = QRect();
  }
  followCanvas();
  presses_->show(isVisible());
}

void CanvasWindow::followCanvas() {
  const double scale = devicePixelRatio();
  const QRect at(geometry().topLeft(), QSize(qRound(width() * scale), qRound(height() * scale)));
  if (!presses_ || at == pressesAt_) return;
  pressesAt_ = at;
  presses_->follow(at.width(), at.height());
}

bool CanvasWindow::sync() {
  if (!window_) return false;
  if (!window_->visible()) {
    if (isVisible()) hide();
    if (presses_) presses_->show(false);
    takeDamage(window_->form());
    repaintAll_ = true;
    return false;
  }
  Qt::WindowFlags flags = flagsFor(*window_);
  // Not managed, as oneko's window is not, where the window manager lets our boxes stand above it:
  // no window manager frames it, copies each new shape onto a frame, moves it off its panels or
  // gives it the focus; it shows on every workspace and in no taskbar, and the back end keeps it
  // above the other windows and below its own. Wayland compositors tile, frame, shadow, re-place
  // or cover the windows they manage; each of them leaves an override-redirect window where it
  // asks, above the managed ones.
  if (backend_.canvasesUnmanaged() && (flags & Qt::FramelessWindowHint)) flags |= Qt::BypassWindowManagerHint;
  if (flags != flags_) {
    // A window manager takes a window up or leaves it only as it maps.
    if (isVisible() && ((flags ^ flags_) & Qt::BypassWindowManagerHint)) hide();
    flags_ = flags;
    setFlags(flags);
  }
  const bool mapping = !isVisible();
  updateDecoration();
  place();
  if (!mapping) return false;
  if (hints_) {
    const auto id = static_cast<std::uint32_t>(winId());
    hints_->prepareForMap(id, x11::Hints::Role::Canvas);
    hints_->refuseFocus(id);
    // The window's background is its pixels, where the server holds them.
    if (!pixels_->onServer()) hints_->clearWhereUndrawn(id);
    // Where the back end keeps it above, being covered is what it acts on.
    if (backend_.stacksCanvases()) hints_->watchVisibility(id);
  }
  show();
  if (presses_) presses_->show(true);
  backend_.canvasShown();
  return true;
}

void CanvasWindow::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  press(frame_.left + static_cast<int>(std::floor(at.x())), frame_.top + static_cast<int>(std::floor(at.y())),
        toButton(event->button()), toShift(event->modifiers()));
}

void CanvasWindow::exposeEvent(QExposeEvent* /*event*/) { pixels_->exposed(); }

void CanvasWindow::press(int x, int y, int button, int shift) {
  // Qt holds back the presses on a window that a modal one blocks; those of the press window come past it.
  const QWindow* modal = QGuiApplication::modalWindow();
  if (modal && modal != this && presses_) return;
  if (window_ && button != 0) backend_.press(window_->form(), x, y, button, shift);
}

bool CanvasWindow::event(QEvent* event) {
  if (event->type() == QEvent::Close) {
    // The run time decides whether the form closes.
    event->ignore();
    if (window_) backend_.closeRequested(window_->form());
    return true;
  }
  // A window manager that keeps windows out of its panels moves a canvas as it maps: it goes back
  // at once. A few times only, against one that insists.
  if (event->type() == QEvent::Move && window_ && !wanted_.isNull() && geometry() != wanted_ && putBacks_ < 3) {
    ++putBacks_;
    setGeometry(wanted_);
  }
  const bool result = QWindow::event(event);
  const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  // Wherever the canvas went, of its own accord or the window manager's.
  if (moved) followCanvas();
  if (moved && awaitingMove_ && window_ && isVisible() && (geometry() == wanted_ || putBacks_ >= 3)) {
    // Where it was asked to stand at last, or where the window manager insists: the frame shows there,
    // and the shape hidden while it moved goes again.
    awaitingMove_ = false;
    shapeChanged_ = true;
    place();
  }
  return result;
}

}  // namespace platform::qt
