// Turns a picture's opaque pixels into the rectangle list of its region block.
#pragma once

#include <vector>

#include "assets/bmp/bmp.h"

struct BandRect {
  int left, top, right, bottom;  // right and bottom exclusive
  bool operator==(const BandRect&) const = default;
};

inline constexpr std::uint32_t TransparentColour = 0xFFFFFF;

// Each row is cut into maximal runs of non-white pixels; adjacent rows whose run
// lists are identical share one band, and every band gives one rectangle per run,
// bands top to bottom and runs left to right.
std::vector<BandRect> bandRects(const Bitmap& picture);
