// The sprites' opaque pixels as X rectangles, for comparing window shapes
// on a real X server with the artwork.
#pragma once

#include <algorithm>
#include <vector>

#include "tests/support/sprites.h"
#include "tests/x11/xtest.h"

namespace xtest {

// The opaque pixels of placed sprites as rectangles, scaled to device pixels.
inline std::vector<Rect> spritesAt(const std::vector<testing_support::Placement>& places, int scale = 1) {
  std::vector<Rect> rects;
  for (const auto& p : places) {
    const Bitmap& b = testing_support::spritePicture(p.sprite);
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        if (b.at(x, y) != 0xffffff) rects.push_back({p.x + x, p.y + y, 1, 1});
      }
    }
  }
  return normalised(scaled(rects, scale));
}

// A shape cut by a window's own edges.
inline std::vector<Rect> within(const std::vector<Rect>& rects, int width, int height) {
  std::vector<Rect> out;
  for (const Rect& r : rects) {
    const int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    const int x2 = std::min(r.x + r.width, width), y2 = std::min(r.y + r.height, height);
    if (x1 < x2 && y1 < y2) out.push_back({x1, y1, x2 - x1, y2 - y1});
  }
  return normalised(out);
}

}  // namespace xtest
