/*
 * Turns the bytes of a picture file into top-down 0x00RRGGBB pixels. The header fields are read at
 * fixed offsets through little-endian helpers, each failed check leaves through refuse, and pixels
 * are copied only once the whole pixel block is known to fit. The helpers check no bounds
 * themselves, so the length test that opens decodeBmp must stay ahead of them.
 */
#include "assets/bmp/bmp.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

std::uint16_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reinterprets the same 32 bits as two's complement, so FF FF FF FF gives -1.
std::int32_t readS32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int32_t>(readU32(b, at));
}

// Lets a check store its message and return the empty result in one statement; with a null error
// the text is dropped.
std::optional<Bitmap> refuse(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

}  // namespace

std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> bytes, std::string* error) {
  // 54 bytes cover every header read below, the last of which ends at byte 33.
  if (bytes.size() < FileHeaderSize + InfoHeaderSize)
    return refuse(error,
                  "truncated: " + std::to_string(bytes.size()) + " bytes is too short for the BMP headers (54 bytes)");
  if (bytes[0] != 'B' || bytes[1] != 'M') return refuse(error, "not a BMP file: no 'BM' signature");

  // The file-size field (offset 2) is not needed and often wrong in the wild;
  // every read below is checked against the real size instead.
  const std::uint32_t pixelOffset = readU32(bytes, 10);
  const std::uint32_t infoSize = readU32(bytes, 14);
  const std::int32_t width = readS32(bytes, 18);
  const std::int32_t rawHeight = readS32(bytes, 22);
  const std::uint16_t planes = readU16(bytes, 26);
  const std::uint16_t bitCount = readU16(bytes, 28);
  const std::uint32_t compression = readU32(bytes, 30);

  // The fixed offsets used above hold for this header size, so another size makes the values
  // already read meaningless.
  if (infoSize != InfoHeaderSize)
    return refuse(error, "unsupported info header of " + std::to_string(infoSize) +
                             " bytes; only the 40-byte BITMAPINFOHEADER is read");
  if (planes != 1) return refuse(error, "bad plane count " + std::to_string(planes) + "; must be 1");
  if (bitCount != 24)
    return refuse(error, "unsupported bit depth " + std::to_string(bitCount) + "; only 24 bits per pixel");
  if (compression != 0)
    return refuse(error,
                  "compressed (compression " + std::to_string(compression) + "); only uncompressed BI_RGB is read");

  // A negative height marks a top-down picture; widen first so that INT32_MIN negates safely.
  const std::int64_t height64 = rawHeight < 0 ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (width <= 0 || height64 == 0 || width > MaxBitmapSide || height64 > MaxBitmapSide)
    return refuse(error, "bad size " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                             "; each side must be 1 to " + std::to_string(MaxBitmapSide));
  const bool topDown = rawHeight < 0;
  const int height = static_cast<int>(height64);

  // The sides are capped, so these products fit comfortably in 64 bits.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes (15 + 3) / 4 * 4
  // = 16. The last row's padding counts too, so a file without it is refused.
  const std::uint64_t dataSize = stride * static_cast<std::uint64_t>(height);
  if (pixelOffset < FileHeaderSize + InfoHeaderSize)
    return refuse(error, "pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers");
  // Summed in 64 bits, so an offset near the 32-bit limit cannot wrap to a small number and pass.
  if (static_cast<std::uint64_t>(pixelOffset) + dataSize > bytes.size())
    return refuse(error, "truncated: pixel data needs bytes " + std::to_string(pixelOffset) + " to " +
                             std::to_string(static_cast<std::uint64_t>(pixelOffset) + dataSize) + " but the file has " +
                             std::to_string(bytes.size()));

  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // With height 3 stored bottom-up, output row 0 comes from stored row 2.
    const int storedRow = topDown ? y : height - 1 - y;
    std::size_t at = pixelOffset + static_cast<std::size_t>(storedRow) * static_cast<std::size_t>(stride);
    std::uint32_t* out = &bitmap.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
    // The read position restarts from the stride on each row, which skips the padding.
    for (int x = 0; x < width; ++x, at += 3) {
      // Stored blue, green, red.
      out[x] = (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               bytes[at];
    }
  }
  return bitmap;
}
