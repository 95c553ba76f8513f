// The X SHAPE extension: a window's visible (bounding) and clickable (input)
// area as rectangles, in the window's device pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"
#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

// The one conversion of our regions into what X takes: each rectangle moved
// by (dx, dy) and scaled to device pixels, clamped to X's 16-bit coordinates;
// y-x banded, as the region's own.
std::vector<RECT> rectangles(const Region& region, int dx, int dy, double scale);

class Shapes {
 public:
  explicit Shapes(Connection& connection) : connection_(connection) {}

  enum class Op { Set, Unite, Subtract };
  // The visible area changes by rects (y-x banded) as op says.
  void changeBounding(std::uint32_t window, Op op, const std::vector<RECT>& rects) const;
  // The clickable area becomes the visible one, copied by the server.
  void inputFromBounding(std::uint32_t window) const;
  // Back to the plain rectangle of the window, for both.
  void clear(std::uint32_t window) const;

 private:
  Connection& connection_;
};

}  // namespace platform::qt::x11
