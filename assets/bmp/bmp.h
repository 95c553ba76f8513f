// Reads the game's sprite pictures: 24-bit uncompressed Windows bitmaps.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top-down, row-major

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Pictures larger than this on either side are refused: no sprite comes near it,
// and it bounds the memory a hostile file can make us allocate.
inline constexpr int MaxBitmapSide = 4096;

// Decodes a BITMAPFILEHEADER + BITMAPINFOHEADER bitmap of 24 bits per pixel,
// BI_RGB, stored bottom-up or top-down. Anything else is refused: the result is
// empty and, if error is not null, *error says why. Never reads outside bytes.
std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> bytes, std::string* error);
