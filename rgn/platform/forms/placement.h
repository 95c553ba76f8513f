// Where a canvas's native window stands. It spans the width of what shows of
// the canvas (the canvas cut to the screen), and the rows of its shape rounded
// out to a grid, grown rather than moved while the sprites go about: a window
// that changes is a request of its own, which a compositor may draw apart
// from the frame's pixels, and the window manager is asked to move it seldom.
// A canvas with nothing to show keeps its window where it was, with nothing
// in its shape.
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
