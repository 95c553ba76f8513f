#include "rgn/platform/qt/placement.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"

#include <algorithm>

namespace platform::qt {

NativePlacement placeCanvas(const Region* shape, int width, int height) {
  const bool hasArea = width > 0 && height > 0;
  const Region whole = hasArea ? Region::fromRect(0, 0, width, height) : Region();
  // X has no empty windows: a canvas without area is one pixel that shows nothing.
  NativePlacement placement{
      {0, 0, std::max(width, 1), std::max(height, 1)}, hasArea ? (shape ? *shape : whole) : Region(), {0, 0, 0, 0}};
  if (placement.shape.empty()) return placement;
  // A shape inside the canvas shows whole; only one that reaches out is cut to it.
  RECT b = placement.shape.bounds();
  if (b.left < 0 || b.top < 0 || b.right > width || b.bottom > height) {
    Region visible;
    visible.combine(placement.shape, whole, RGN_AND);
    if (visible.empty()) return placement;
    b = visible.bounds();
  }
  // Rounded out to a grid, so that the child (and its pixels) keeps its size
  // while the sprites move a few pixels a tick.
  constexpr int kGridX = 128, kGridY = 32;
  placement.pixels = {b.left / kGridX * kGridX, b.top / kGridY * kGridY,
                      std::min(width, (b.right + kGridX - 1) / kGridX * kGridX),
                      std::min(height, (b.bottom + kGridY - 1) / kGridY * kGridY)};
  return placement;
}

}  // namespace platform::qt
