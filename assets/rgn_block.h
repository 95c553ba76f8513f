// One sprite's shape, laid out as region data so that it can be handed to
// ExtCreateRegion in place.
#pragma once

#include "rgn/platform/gdi/wintypes.h"

inline constexpr int RGNBlockRects = 57;
inline constexpr int RGNUserBlockRects = 15;
inline constexpr int RGNSpriteCount = 17;

struct RGNBlock {
  RGNDATAHEADER rdh;
  RECT Buffer[RGNBlockRects];
};
static_assert(sizeof(RGNBlock) == 944, "236 words of four bytes");

struct RGNUserBlock {
  RGNDATAHEADER rdh;
  RECT Buffer[RGNUserBlockRects];
};
static_assert(sizeof(RGNUserBlock) == 272, "68 words of four bytes");
