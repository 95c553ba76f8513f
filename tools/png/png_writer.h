// Writes RGBA pictures as PNG files through libpng, for the build-time tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top-down, row-major

  RgbaImage(int w, int h, std::uint32_t fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}

  void set(int x, int y, std::uint32_t argb) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<std::size_t>(y) * width + x] = argb;
  }
  std::uint32_t get(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Returns false and fills *error when the file cannot be written.
bool writePng(const std::string& path, const RgbaImage& image, std::string* error);
