// The built-in sprites as the tests look at them: decoded pictures and filled blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "assets/bmp/bmp.h"
#include "assets/mod_RGN_Data.h"
#include "assets/sprite_pictures.h"

namespace sprite_testing {

inline constexpr std::uint32_t White = 0xFFFFFF;

// Throws with the decoder's message, so callers can use the picture without checking it.
inline Bitmap spritePicture(int sprite) {
  std::string error;
  std::optional<Bitmap> bitmap = decodeBmp(SpritePictureBytes(sprite), &error);
  if (!bitmap) throw std::runtime_error("sprite " + std::to_string(sprite) + " does not decode: " + error);
  return *bitmap;
}

// Points outside the picture count as not opaque. The bounds are tested before at() is called, so
// callers may probe one pixel past an edge.
inline bool opaque(const Bitmap& b, int x, int y) {
  return x >= 0 && y >= 0 && x < b.width && y < b.height && b.at(x, y) != White;
}

// The block is zeroed before filling. The sprite number indexes the table unchecked and must be
// below RGNSpriteCount.
inline RGNBlock filledBlock(int sprite) {
  RGNBlock block{};
  SetRGNData[sprite](block);
  return block;
}

inline std::string spriteName(const testing::TestParamInfo<int>& info) { return "Sprite" + std::to_string(info.param); }

}  // namespace sprite_testing
