/*
 * Works out from the decoded sprite pictures which pixels a set of placed sprites covers, and
 * compares that with a window's shape. White, 0xffffff, counts as transparent throughout. The
 * other functions all read their pixels through spritePicture, which decodes a sprite once.
 */
#include "tests/support/sprites.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "assets/sprite_pictures.h"
#include "tests/support/game.h"

namespace testing_support {

// Returned references stay valid as the cache grows, because std::map does not move its entries. A
// failed decode throws and stores nothing.
const Bitmap& spritePicture(int sprite) {
  static std::map<int, Bitmap> cache;
  auto found = cache.find(sprite);
  if (found != cache.end()) return found->second;
  std::string error;
  auto bitmap = decodeBmp(SpritePictureBytes(sprite), &error);
  if (!bitmap) throw std::runtime_error("sprite " + std::to_string(sprite) + ": " + error);
  return cache.emplace(sprite, std::move(*bitmap)).first->second;
}

bool covers(const std::vector<Placement>& placements, int x, int y) {
  for (const Placement& p : placements) {
    const Bitmap& b = spritePicture(p.sprite);
    const int sx = x - p.x, sy = y - p.y;
    // The bounds are tested first, so at() is reached only for places inside the picture.
    if (sx >= 0 && sy >= 0 && sx < b.width && sy < b.height && b.at(sx, sy) != 0xffffff) return true;
  }
  return false;
}

std::string shapeDifference(const platform::Window& window, const std::vector<Placement>& placements) {
  const platform::Region* shape = window.shape();
  if (!shape) return "the window has no shape";
  int left = 0, top = 0, right = 0, bottom = 0;
  for (const Placement& p : placements) {
    const Bitmap& b = spritePicture(p.sprite);
    left = std::min(left, p.x);
    top = std::min(top, p.y);
    right = std::max(right, p.x + b.width);
    bottom = std::max(bottom, p.y + b.height);
  }
  // The shape's own bounds widen the scan, so that stray pixels away from every sprite are found
  // as extra.
  const RECT box = shape->bounds();
  left = std::min(left, static_cast<int>(box.left));
  top = std::min(top, static_cast<int>(box.top));
  right = std::max(right, static_cast<int>(box.right));
  bottom = std::max(bottom, static_cast<int>(box.bottom));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const bool want = covers(placements, x, y);
      if (shape->contains(x, y) != want) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + (want ? " missing" : " extra");
      }
    }
  }
  return {};
}

// Scans rows 14 to 29 and columns 20 to 39, and returns the first pixel that is opaque in all of
// sprites 1 to 11.
std::pair<int, int> Game::bodyPixel() {
  for (int y = 14; y < 30; ++y) {
    for (int x = 20; x < 40; ++x) {
      bool everywhere = true;
      for (int frame = 1; frame <= 11 && everywhere; ++frame) everywhere = spritePicture(frame).at(x, y) != 0xffffff;
      // Below the rider's reach, so that the press is on the horse itself.
      if (everywhere && y > 12) return {x, y};
    }
  }
  throw std::runtime_error("no pixel of the horse's body is opaque in every frame");
}

}  // namespace testing_support
