/*
 * Makes pictures from ready pixels, or from PNG bytes decoded through libpng's simplified API into
 * packed colours and a separate alpha array. LoadPicture checks the signature, then the header,
 * then the size, and only then allocates and decodes; a failure at one of these steps returns
 * nullptr.
 */
#include <png.h>

#include <cstring>

#include "rgn/platform/gdi/surface.h"

namespace platform {

std::shared_ptr<Picture> MakePicture(int width, int height, std::vector<std::uint32_t> pixels) {
  return std::make_shared<Picture>(width, height, std::move(pixels));
}

std::shared_ptr<Picture> LoadPicture(std::span<const std::uint8_t> png) {
  // The length test comes first because the comparison reads eight bytes.
  if (png.size() < 8 || png_sig_cmp(png.data(), 0, 8) != 0) return nullptr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return nullptr;
  // Icons are small; anything huge is not one of ours.
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return nullptr;
  }
  // PNG_IMAGE_SIZE depends on the format, so this must be set before the buffer is sized.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  const int w = static_cast<int>(image.width);
  const int h = static_cast<int>(image.height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  std::vector<std::uint8_t> alpha(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Bytes 0x12, 0x34, 0x56 become 0x00123456; the fourth byte goes to alpha.
    pixels[i] = static_cast<std::uint32_t>(rgba[i * 4]) << 16 | static_cast<std::uint32_t>(rgba[i * 4 + 1]) << 8 |
                rgba[i * 4 + 2];
    alpha[i] = rgba[i * 4 + 3];
  }
  return std::make_shared<Picture>(w, h, std::move(pixels), std::move(alpha));
}

}  // namespace platform
