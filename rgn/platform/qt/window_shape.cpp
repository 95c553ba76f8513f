#include "rgn/platform/qt/window_shape.h"

#include <QRect>

namespace platform::qt {
namespace {

// The shape as X takes it. Compositing window managers that read an empty bounding shape as none
// (metacity, mutter) draw the window whole, with pixels nobody can paint; a pixel outside the
// window shows nothing on any.
std::vector<RECT> outline(const Region& shape, int dx, int dy, double scale) {
  std::vector<RECT> rects = x11::rectangles(shape, dx, dy, scale);
  if (rects.empty()) rects.push_back({-1, -1, 0, 0});
  return rects;
}

QRegion toQRegion(const std::vector<RECT>& rects) {
  QRegion region;
  for (const RECT& r : rects) region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  return region;
}

}  // namespace

WindowShape::WindowShape(x11::Connection* x, std::function<void(const QRegion*)> mask) : mask_(std::move(mask)) {
  if (x) x_.emplace(*x);
}

void WindowShape::send(WId window, const Region* shape, int dx, int dy, double scale, std::uint32_t presses) {
  if (!byAlpha_ || !x_) presses = 0;
  const bool known = shaped_ && current(window, scale, presses) && corner_ == std::pair(dx, dy);
  if (!shape) {
    clear(window);
  } else if (!known || !(*shape == sent_)) {
    // The X server stamps each new shape: one that did not change is not sent.
    if (x_) {
      sendToX(static_cast<std::uint32_t>(window), *shape, known, dx, dy, scale, presses);
    } else {
      // Qt's mask is in its device-independent pixels.
      const QRegion mask = toQRegion(outline(*shape, dx, dy, 1.0));
      mask_(&mask);
    }
    sent_ = *shape;
    shaped_ = true;
  }
  sentByAlpha_ = byAlpha_;
  presses_ = presses;
  window_ = window;
  scale_ = scale;
  corner_ = {dx, dy};
}

void WindowShape::sendToX(std::uint32_t window, const Region& shape, bool known, int dx, int dy, double scale,
                          std::uint32_t presses) const {
  using Kind = x11::Shapes::Kind;
  using Op = x11::Shapes::Op;
  if (!byAlpha_) {
    const std::vector<RECT> whole = outline(shape, dx, dy, scale);
    if (!known || !sendDifference(window, Kind::Bounding, shape, whole.size(), dx, dy, scale)) {
      x_->change(window, Kind::Bounding, Op::Set, whole);
    }
    x_->inputFromBounding(window);
    return;
  }
  // The bounding shape is the window's rectangle whatever shows: a change of it would be drawn apart
  // from the pixels, and copied by the window manager onto its frame when it comes to it.
  if (!known) {
    x_->clearBounding(window);
    // The window that takes the presses takes every one: this window none, as long as it does.
    if (presses) x_->change(window, Kind::Input, Op::Set, {});
  }
  const std::uint32_t input = presses ? presses : window;
  const std::vector<RECT> whole = x11::rectangles(shape, dx, dy, scale);
  if (!known || !sendDifference(input, Kind::Input, shape, whole.size(), dx, dy, scale)) {
    x_->change(input, Kind::Input, Op::Set, whole);
  }
}

bool WindowShape::sendDifference(std::uint32_t window, x11::Shapes::Kind kind, const Region& shape, std::size_t whole,
                                 int dx, int dy, double scale) const {
  // A shape of few rectangles costs less to send whole than to compare, and the server one change, not two.
  constexpr std::size_t kFewRectangles = 128;
  if (sent_.empty() || whole <= kFewRectangles) return false;
  // A few arrows more on a shape of a thousand rectangles: the difference is what goes.
  Region added, removed;
  added.combine(shape, sent_, RGN_DIFF);
  removed.combine(sent_, shape, RGN_DIFF);
  const std::vector<RECT> more = x11::rectangles(added, dx, dy, scale);
  const std::vector<RECT> less = x11::rectangles(removed, dx, dy, scale);
  if (more.size() + less.size() >= whole) return false;
  if (!more.empty()) x_->change(window, kind, x11::Shapes::Op::Unite, more);
  if (!less.empty()) x_->change(window, kind, x11::Shapes::Op::Subtract, less);
  return true;
}

void WindowShape::clear(WId window) {
  // On X a shape goes with the native window it was given to; Qt keeps its mask for the next one.
  if (shaped_ && (window == window_ || !x_)) {
    if (x_) {
      x_->clear(static_cast<std::uint32_t>(window));
    } else {
      mask_(nullptr);
    }
  }
  shaped_ = false;
}

Region WindowShape::followAlpha(const Region& shape, int left, int top, double scale) {
  // What was opaque stays where it is in the window, wherever the window went.
  if (opaqueCorner_ != std::pair(left, top)) {
    opaque_.offset(left - opaqueCorner_.first, top - opaqueCorner_.second);
    opaqueCorner_ = {left, top};
  }
  if (shape == opaque_) return Region();
  Region changed;
  changed.combine(shape, opaque_, RGN_XOR);
  opaque_ = shape;
  opaqueRects_ = x11::rectangles(shape, 0, 0, scale);
  return changed;
}

}  // namespace platform::qt
