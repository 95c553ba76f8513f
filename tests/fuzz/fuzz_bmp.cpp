// The sprite-picture reader and the band rule behind the region compiler, on
// arbitrary bytes: refuse or decode, never read outside the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/bmp/bmp.h"
#include "tools/regionc/region_bands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto bitmap = decodeBmp(std::span<const std::uint8_t>(data, size), &error);
  if (!bitmap) return 0;
  if (bitmap->pixels.size() != static_cast<std::size_t>(bitmap->width) * static_cast<std::size_t>(bitmap->height)) {
    __builtin_trap();
  }
  // Region lists are only made of sprite-sized pictures; keep the rule's work bounded.
  if (bitmap->width <= 256 && bitmap->height <= 256) {
    for (const BandRect& r : bandRects(*bitmap)) {
      if (r.left < 0 || r.top < 0 || r.right > bitmap->width || r.bottom > bitmap->height || r.left >= r.right ||
          r.top >= r.bottom) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
