// Small BMP files made on the spot, and the header fields tests poke at.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bmp_samples {

// Offsets of the header fields in a BITMAPFILEHEADER + BITMAPINFOHEADER file.
inline constexpr std::size_t FileSize = 2, PixelOffset = 10, InfoSize = 14, Width = 18, Height = 22, Planes = 26,
                             BitCount = 28, Compression = 30, ImageSize = 34, XPixelsPerMetre = 38,
                             YPixelsPerMetre = 42, ColoursUsed = 46, HeadersEnd = 54;

// Writes the low 16 bits of v in little-endian order and drops the rest. The vector must already
// reach past at + 1, because indexing neither grows it nor checks the bound.
inline void putU16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  putU16(b, at, v & 0xFFFF);
  putU16(b, at + 2, v >> 16);
}

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted left
// by 24 would not fit in an int.
inline std::uint32_t getU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::uint32_t getU16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// A 24-bit BI_RGB file; pixel(x, y) is 0xRRGGBB with y from the top. Stored
// bottom-up unless topDown.
inline std::vector<std::uint8_t> makeBmp(int width, int height, const std::function<std::uint32_t(int, int)>& pixel,
                                         bool topDown = false) {
  // Rows are padded to a multiple of four bytes: width 3 needs 9 and takes 12, width 1 needs 3 and
  // takes 4.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  // The vector starts zeroed, which leaves the row padding, Compression and ColoursUsed at 0
  // without a write of their own.
  std::vector<std::uint8_t> b(HeadersEnd + stride * static_cast<std::size_t>(height));
  b[0] = 'B';
  b[1] = 'M';
  putU32(b, FileSize, static_cast<std::uint32_t>(b.size()));
  putU32(b, PixelOffset, HeadersEnd);
  putU32(b, InfoSize, 40);
  putU32(b, Width, static_cast<std::uint32_t>(width));
  // A negative height marks top-down storage. The cast keeps its bit pattern, so -2 is stored as
  // 0xFFFFFFFE.
  putU32(b, Height, static_cast<std::uint32_t>(topDown ? -height : height));
  putU16(b, Planes, 1);
  putU16(b, BitCount, 24);
  putU32(b, ImageSize, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
  putU32(b, XPixelsPerMetre, 3780);
  putU32(b, YPixelsPerMetre, 3780);
  for (int y = 0; y < height; ++y) {
    // For a bottom-up file of height 2, y = 0 goes to stored row 1, which at width 3 starts at
    // byte 54 + 12 = 66.
    const int stored = topDown ? y : height - 1 - y;
    std::size_t at = HeadersEnd + stride * static_cast<std::size_t>(stored);
    for (int x = 0; x < width; ++x, at += 3) {
      const std::uint32_t c = pixel(x, y);
      b[at] = static_cast<std::uint8_t>(c);
      b[at + 1] = static_cast<std::uint8_t>(c >> 8);
      b[at + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return b;
}

}  // namespace bmp_samples
