// Where a canvas's native window stands. It covers only what shows of the
// canvas (its shape, cut to the canvas and to the screen), rounded out to a
// grid and grown rather than moved while the sprites go about, so that the
// window manager is asked to move it seldom; a canvas with nothing to show
// keeps its window where it was, with nothing in its shape.
#pragma once

#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform {

struct NativePlacement {
  RECT window;   // the native window, in the canvas's pixels; never empty
  Region shape;  // what shows, in the canvas's pixels, all of it inside window
};

// shape: the canvas's shape in its own pixels, nullptr for the whole canvas;
// screen: the part of the canvas's pixels that a monitor shows; previous:
// where the window stands now in the canvas's pixels, empty before it is placed.
NativePlacement placeCanvas(const Region* shape, int width, int height, const RECT& screen, const RECT& previous);

}  // namespace platform
