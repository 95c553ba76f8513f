// The rules that turn twips into pixels and back. They differ on purpose:
// each belongs to the code that converts with it, and a site that took
// another's rule would put its pixels one off. twipsPerPixel is the screen's.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// The engine's fixed rule for sprites and regions: the twips and the twips
// per pixel are each rounded to a whole number, halves to even, and the
// quotient is truncated toward zero. The game's exact hit tests rely on it,
// and a test that reads where the engine put a sprite converts with it too.
inline int truncatedPixels(double twips, double twipsPerPixel) {
  const double t = std::nearbyint(twips);
  const double d = std::nearbyint(twipsPerPixel);
  if (d == 0) return 0;  // no display reports less than half a twip per pixel
  const double q = std::trunc(t / d);
  return static_cast<int>(std::clamp(q, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// The engine's pixels to twips: the product rounded to whole twips, halves
// to even, because the game keeps every place in whole twips.
inline int roundedTwips(int pixels, double twipsPerPixel) {
  const double r = std::nearbyint(twipsPerPixel * static_cast<double>(pixels));
  return static_cast<int>(std::clamp(r, static_cast<double>(std::numeric_limits<int>::min()),
                                     static_cast<double>(std::numeric_limits<int>::max())));
}

// A form's or a control's place and size: the exact quotient rounded to the
// nearest pixel, halves to even, as the platform places its windows.
inline int nearestPixels(float twips, float twipsPerPixel) {
  if (twipsPerPixel <= 0) return 0;
  const double px = std::nearbyint(static_cast<double>(twips) / twipsPerPixel);
  return static_cast<int>(std::clamp(px, -1.0e9, 1.0e9));
}

// Pixels that the platform reports (a press, a move asked of a window) as
// twips: exact, with nothing rounded, so that nearestPixels gives them back.
inline float exactTwips(int pixels, float twipsPerPixel) { return static_cast<float>(pixels) * twipsPerPixel; }

// The left (or top) of a form centred on a screen, in twips: half the slack
// in pixels, floored, so that the form starts on a whole pixel and an odd
// pixel over goes after it.
inline float centredTwips(int screenPixels, float sizeTwips, float twipsPerPixel) {
  return std::floor((static_cast<float>(screenPixels) - sizeTwips / twipsPerPixel) / 2) * twipsPerPixel;
}

}  // namespace platform
