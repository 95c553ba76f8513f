// A screen's pixels, as a display composes them, and their PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::headless {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row-major
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file cannot be written, to the last byte.
bool writePng(const ScreenImage& image, const std::string& path);

}  // namespace platform::headless
