/*
 * Turns regions into rectangles of device pixels and hands them to the X server as window shapes.
 * rectangles() does the arithmetic, and changeBounding() takes its result as it stands, with no
 * clamping of its own. inputFromBounding() copies what the server holds at that moment, so it has
 * to follow the bounding changes it should reflect.
 */
#include "rgn/platform/qt/x11/shape.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

LONG toCoordinate(long long v) { return static_cast<LONG>(std::clamp(v, -32768LL, 32767LL)); }

// Sums are widened before adding and clamped only after scaling: x1 = 20000 at factor 2 gives
// 40000, which becomes 32767.
RECT scaledWhole(const pixman_box32_t& b, int dx, int dy, long long factor) {
  return {toCoordinate((b.x1 + static_cast<long long>(dx)) * factor),
          toCoordinate((b.y1 + static_cast<long long>(dy)) * factor),
          toCoordinate((b.x2 + static_cast<long long>(dx)) * factor),
          toCoordinate((b.y2 + static_cast<long long>(dy)) * factor)};
}

// Halves round away from zero: at 1.5 a box from 1 to 3 becomes 2 to 5, and a neighbour that
// starts at 3 starts at 5 too.
RECT scaledAnyhow(const pixman_box32_t& b, int dx, int dy, double scale) {
  return {toCoordinate(std::lround((static_cast<double>(b.x1) + dx) * scale)),
          toCoordinate(std::lround((static_cast<double>(b.y1) + dy) * scale)),
          toCoordinate(std::lround((static_cast<double>(b.x2) + dx) * scale)),
          toCoordinate(std::lround((static_cast<double>(b.y2) + dy) * scale))};
}

xcb_shape_op_t toX(Shapes::Op op) {
  switch (op) {
    case Shapes::Op::Unite: return XCB_SHAPE_SO_UNION;
    case Shapes::Op::Subtract: return XCB_SHAPE_SO_SUBTRACT;
    case Shapes::Op::Set: break;
  }
  return XCB_SHAPE_SO_SET;
}

}  // namespace

std::vector<RECT> rectangles(const Region& region, int dx, int dy, double scale) {
  std::vector<RECT> out;
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region.pixman()), &count);
  out.reserve(static_cast<std::size_t>(count));
  const double whole = std::round(scale);
  const bool integral = whole == scale && whole >= 1 && whole <= 1024;
  for (const pixman_box32_t& b : std::span(boxes, static_cast<std::size_t>(count))) {
    // Edges are scaled, not sizes, so that neighbouring rectangles still meet.
    const RECT r = integral ? scaledWhole(b, dx, dy, static_cast<long long>(whole)) : scaledAnyhow(b, dx, dy, scale);
    // A rectangle can shrink to nothing: at 0.25 the edges 0 and 1 both round to 0, and beyond
    // 32767 both clamp to the same value.
    if (r.right > r.left && r.bottom > r.top) out.push_back(r);
  }
  return out;
}

// Expects edges within 16 bits; the widest span, -32768 to 32767, is 65535 and still fits. Set
// with no rectangles leaves nothing visible.
void Shapes::changeBounding(std::uint32_t window, Op op, const std::vector<RECT>& rects) const {
  std::vector<xcb_rectangle_t> sent;
  sent.reserve(rects.size());
  for (const RECT& r : rects) {
    sent.push_back({static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                    static_cast<std::uint16_t>(r.right - r.left), static_cast<std::uint16_t>(r.bottom - r.top)});
  }
  // Our regions are pixman's, whose rectangles are y-x banded; moving and scaling keeps them so.
  xcb_shape_rectangles(connection_.get(), toX(op), XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                       static_cast<std::uint32_t>(sent.size()), sent.data());
}

void Shapes::inputFromBounding(std::uint32_t window) const {
  xcb_shape_combine(connection_.get(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SK_BOUNDING, window, 0, 0,
                    window);
}

void Shapes::clear(std::uint32_t window) const {
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
    // No mask removes the shape altogether, unlike an empty list of rectangles, which would hide
    // the window.
    xcb_shape_mask(connection_.get(), XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
  }
}

}  // namespace platform::qt::x11
