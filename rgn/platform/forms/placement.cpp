#include "rgn/platform/forms/placement.h"

#include "rgn/platform/forms/compose.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"

#include <algorithm>

namespace platform {
namespace {

long long areaOf(const RECT& r) {
  return static_cast<long long>(r.right - r.left) * static_cast<long long>(r.bottom - r.top);
}

bool holds(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

}  // namespace

NativePlacement placeCanvas(const Region* shape, int width, int height, const RECT& screen, const RECT& previous) {
  const RECT area = intersect({0, 0, std::max(width, 0), std::max(height, 0)}, screen);
  NativePlacement placement{previous, Region()};
  if (!isEmpty(area)) {
    const Region whole = Region::fromRect(area.left, area.top, area.right, area.bottom);
    if (!shape) {
      placement.shape = whole;
    } else if (!shape->empty()) {
      // A shape that lies inside what a monitor shows is kept as it is; only one that reaches out is cut.
      if (holds(area, shape->bounds())) {
        placement.shape = *shape;
      } else {
        placement.shape.combine(*shape, whole, RGN_AND);
      }
    }
  }
  if (placement.shape.empty()) {
    // Nothing to show: the window stays where it is, for no window manager to pull back from beyond the
    // screen. Its first place is the screen's middle, which other canvases' strips along the screen's
    // edges do not reach: a window manager takes a window that one above it overlaps, as ours are,
    // for one the player may not see, and flags it as wanting attention.
    if (isEmpty(previous)) {
      const LONG x = screen.left + (screen.right - screen.left) / 2, y = screen.top + (screen.bottom - screen.top) / 2;
      placement.window = {x, y, x + 1, y + 1};
    }
    return placement;
  }
  // Across all of the canvas that shows, its rows rounded out to a grid: sprites that move about
  // in their strip never change the window, whose every change is a request of its own, drawn
  // apart from the frame's pixels.
  constexpr int kGridY = 32;
  const RECT b = placement.shape.bounds();
  // Inside the canvas, so never negative.
  const RECT needed =
      intersect({area.left, b.top / kGridY * kGridY, area.right, (b.bottom + kGridY - 1) / kGridY * kGridY}, area);
  if (isEmpty(previous) || !holds(area, previous)) {
    placement.window = needed;
    return placement;
  }
  // It grows while the sprites spread out, and is made again around them once
  // they hold a small part of it: at the end of a run, not at each tick of one.
  const RECT grown{std::min(previous.left, needed.left), std::min(previous.top, needed.top),
                   std::max(previous.right, needed.right), std::max(previous.bottom, needed.bottom)};
  constexpr long long kMostUnused = 16;
  placement.window = areaOf(needed) * kMostUnused < areaOf(grown) ? needed : grown;
  return placement;
}

}  // namespace platform
