// Where a canvas's native windows stand. The canvas window covers the whole
// canvas and takes its shape; inside it a child window holds the pixels and
// covers only what shows, so that memory and repaint follow the sprites. The
// child moves without the window manager, in step with the shape.
#pragma once

#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform::qt {

struct NativePlacement {
  RECT window;   // the canvas window, in the canvas's pixels; never empty
  Region shape;  // the canvas window's shape, in its pixels
  RECT pixels;   // the child holding the pixels, in the same pixels; empty when nothing shows
};

// shape: the canvas's shape in its own pixels, nullptr for the whole canvas.
NativePlacement placeCanvas(const Region* shape, int width, int height);

}  // namespace platform::qt
