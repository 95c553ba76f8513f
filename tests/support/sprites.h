// Expected shapes and pixels worked out from the sprite pictures alone, so
// that tests check the engine against the artwork and not against itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bmp/bmp.h"
#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/window.h"

namespace testing_support {

const Bitmap& spritePicture(int sprite);

struct Placement {
  int sprite;
  int x;  // pixels
  int y;
};

// Whether the union of the placed sprites' opaque pixels holds (x, y).
bool covers(const std::vector<Placement>& placements, int x, int y);

// Empty when the window's shape is exactly the union of the placements,
// else a description of the first difference.
std::string shapeDifference(const platform::Window& window, const std::vector<Placement>& placements);

}  // namespace testing_support
