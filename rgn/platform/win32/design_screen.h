// The primary monitor as the run time measures it: design pixels, each a
// whole square of device pixels. Plain C++, so that its rules are tested on
// every build.
#pragma once

#include "rgn/platform/gdi/context.h"
#include "rgn/platform/win32/native.h"

namespace platform::win32 {

// Device pixels to a design pixel's side at a dpi: dpi / 96 made whole, halves up, at least 1,
// as the Qt back end rounds on Linux.
int wholeScale(int dpi);

// The screen's size, its work area (cut inward to whole design pixels) and its caption, in
// design pixels at 15 twips each; a work area with nothing in it counts as the whole screen.
ScreenMetrics designMetrics(const NativeScreen& screen);

}  // namespace platform::win32
