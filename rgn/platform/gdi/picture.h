// Pictures as the layers above the drawing services hold them: by handle,
// without their pixels' library.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rgn/platform/gdi/wintypes.h"

namespace platform {

// Pixels are 0x00RRGGBB.
std::uint32_t toPixel(COLORREF colour);
COLORREF toColorRef(std::uint32_t pixel);

// An immutable picture painted whole, for example a sprite (surface.h).
class Picture;

// A picture of width x height pixels, row after row, opaque.
std::shared_ptr<Picture> MakePicture(int width, int height, std::vector<std::uint32_t> pixels);

// Decodes a PNG file; nullptr for anything that is not one.
std::shared_ptr<Picture> LoadPicture(std::span<const std::uint8_t> png);

}  // namespace platform
