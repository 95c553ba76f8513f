// Qt's scale factors, as the player or the desktop sets them in the
// environment, made whole: a sprite pixel must be a whole square of device
// pixels, or shapes and pictures drift apart by a device pixel here and there.
#pragma once

#include <string>
#include <string_view>

namespace platform::qt {

// A QT_SCALE_FACTOR value, or a QT_SCREEN_SCALE_FACTORS list ("1.5;2" or
// "DP-1=1.25;HDMI-1=2"), with every factor rounded to the nearest whole
// number, halves up, and at least 1. What does not read as a number is kept.
std::string wholeScaleFactors(std::string_view value);

// Rewrites both variables in this process's environment; before Qt starts.
void useWholeScaleFactors();

}  // namespace platform::qt
