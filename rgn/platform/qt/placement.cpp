#include "rgn/platform/qt/placement.h"

#include <algorithm>

namespace platform::qt {

Placement placeCanvas(const Region* shape, int width, int height) {
  const bool hasArea = width > 0 && height > 0;
  const Region whole = hasArea ? Region::fromRect(0, 0, width, height) : Region();
  // X has no empty windows: a canvas without area is one pixel that shows nothing.
  Placement placement{
      {0, 0, std::max(width, 1), std::max(height, 1)}, hasArea ? (shape ? *shape : whole) : Region(), {0, 0, 0, 0}};
  Region visible;
  visible.combine(placement.shape, whole, RGN_AND);
  if (!visible.empty()) placement.pixels = visible.bounds();
  return placement;
}

}  // namespace platform::qt
