// The program icon as the platform and the version dialog read it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/sprite_pictures.h"

namespace {

constexpr int Side = 32;
constexpr std::uint32_t Transparent = 0xFFFFFFFF;  // no colour of the icon has all bits set

// A file that cannot be opened yields an empty vector, not an error. Callers notice through their
// size check, the bounds-checked reads or a failed decode.
std::vector<std::uint8_t> readFile(const std::string& name) {
  std::ifstream in(std::string(KAKEMATO_ICON_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian read through at(), so a short file throws std::out_of_range instead of being read
// past its end.
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// The 32 x 32 pixels of the icon file as 0xRRGGBB, Transparent where the mask lets the desktop through.
std::vector<std::uint32_t> icoPixels(const std::vector<std::uint8_t>& ico) {
  // The first directory entry follows a 6-byte header and holds the image's file offset in its
  // bytes 12 to 15, hence 18.
  const std::size_t image = u32(ico, 18);
  // The parts lie end to end: a 40-byte info header, 16 palette entries of four bytes, 512 bytes
  // of colour indices at two pixels a byte, then the mask at one bit a pixel. The mask therefore
  // starts 616 bytes after the image.
  const std::size_t palette = image + 40, colours = palette + 16 * 4, mask = colours + Side * Side / 2;
  std::vector<std::uint32_t> pixels(Side * Side);
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x) {
      const int row = Side - 1 - y;  // both bitmaps are stored bottom-up
      // A row of indices takes 16 bytes, so x = 5 in stored row 2 is in byte 32 + 2 = 34.
      const std::uint8_t pair = ico.at(colours + static_cast<std::size_t>(row * Side / 2 + x / 2));
      // The left pixel of a pair is in the high four bits.
      const int index = x % 2 == 0 ? pair >> 4 : pair & 15;
      // A mask row takes four bytes with the leftmost pixel in the top bit: x = 10 is bit 0x20 of
      // byte 1. A set bit means transparent.
      const bool clear = ico.at(mask + static_cast<std::size_t>(row * Side / 8 + x / 8)) & (0x80 >> (x % 8));
      const std::size_t p = palette + 4 * static_cast<std::size_t>(index);
      // Palette entries are stored blue, green, red, so they are put together in reverse to give
      // 0xRRGGBB.
      pixels[static_cast<std::size_t>(y * Side + x)] =
          clear ? Transparent : static_cast<std::uint32_t>(ico.at(p + 2) << 16 | ico.at(p + 1) << 8 | ico.at(p));
    }
  return pixels;
}

struct Rgba {
  int side = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

// Gives nothing when libpng rejects the data or when the picture is not square, since Rgba keeps a
// single side length.
std::optional<Rgba> decodePng(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This step reads only the header and fills in width and height. The output format must be set
  // before the finishing call, which converts the pixels to it.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_BGRA;  // little-endian words read as 0xAARRGGBB
  if (image.width != image.height) return std::nullopt;
  Rgba out{static_cast<int>(image.width), std::vector<std::uint32_t>(image.width * image.height)};
  // A row stride of 0 means tightly packed rows, which is how out.pixels is sized.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

TEST(ProgramIcon, IsOneSixteenColourImageWithItsMask) {
  const std::vector<std::uint8_t> ico = readFile("kakemato.ico");
  ASSERT_GE(ico.size(), 22u);
  EXPECT_EQ(u16(ico, 0), 0u);
  EXPECT_EQ(u16(ico, 2), 1u) << "an icon, not a cursor";
  EXPECT_EQ(u16(ico, 4), 1u) << "one image";
  EXPECT_EQ(ico[6], Side);
  EXPECT_EQ(ico[7], Side);
  EXPECT_EQ(ico[8], 16) << "colours";
  EXPECT_EQ(u16(ico, 12), 4u) << "bits per pixel";
  // The image part must be 40 + 64 + 512 + 128 = 744 bytes and end exactly at the end of the file,
  // so nothing may trail it.
  const std::size_t image = u32(ico, 18), bytes = u32(ico, 14);
  EXPECT_EQ(image + bytes, ico.size());
  EXPECT_EQ(bytes, 40u + 16 * 4 + Side * Side / 2 + Side * Side / 8);
  EXPECT_EQ(u32(ico, image), 40u);
  EXPECT_EQ(u32(ico, image + 4), static_cast<std::uint32_t>(Side));
  EXPECT_EQ(u32(ico, image + 8), static_cast<std::uint32_t>(2 * Side)) << "colour rows and mask rows";
  EXPECT_EQ(u16(ico, image + 14), 4u);
  EXPECT_EQ(u32(ico, image + 16), 0u) << "uncompressed";
}

TEST(ProgramIcon, IsADarkArcherWithThreeOlivePixelsOnATransparentGround) {
  const std::vector<std::uint32_t> pixels = icoPixels(readFile("kakemato.ico"));
  std::map<std::uint32_t, int> count;
  for (std::uint32_t p : pixels) ++count[p];
  for (const auto& [colour, n] : count)
    EXPECT_TRUE(colour == Transparent || colour == 0x000000 || colour == 0x808080 || colour == 0xC0C0C0 ||
                colour == 0x808000)
        << std::hex << colour;
  // Indexing the map adds a zero for a colour that is absent, so a missing colour fails the
  // comparison instead of throwing. The palette loop has to come first, before such entries are
  // added.
  EXPECT_EQ(count[0x808000], 3);
  EXPECT_GT(count[0x808080], 0);
  EXPECT_GT(count[0xC0C0C0], 0);
  EXPECT_GT(count[0x000000], 3 * (count[0x808080] + count[0xC0C0C0])) << "mostly black";
  EXPECT_GT(count[Transparent], Side * Side / 2);
  for (int i = 0; i < Side; ++i) {
    EXPECT_EQ(pixels[static_cast<std::size_t>(i)], Transparent) << "top row";
    EXPECT_EQ(pixels[static_cast<std::size_t>((Side - 1) * Side + i)], Transparent) << "bottom row";
  }
}

// Each PNG shows the icon's pixels, enlarged by whole pixels, transparent where the mask is.
TEST(ProgramIcon, PngsAreTheSamePictureAtEachSize) {
  const std::vector<std::uint32_t> icon = icoPixels(readFile("kakemato.ico"));
  for (const auto& [name, side] :
       {std::pair{"kakemato.png", 32}, {"kakemato-64.png", 64}, {"kakemato-128.png", 128}, {"kakemato-256.png", 256}}) {
    const std::optional<Rgba> png = decodePng(readFile(name));
    ASSERT_TRUE(png) << name;
    ASSERT_EQ(png->side, side) << name;
    // Each icon pixel becomes a square block: at side 256 the scale is 8, and PNG pixel (17, 9) is
    // compared with icon pixel (2, 1).
    const int scale = side / Side;
    // Differences are counted so that a wrong file gives one failure, not one for each pixel.
    int mismatches = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::uint32_t want = icon[static_cast<std::size_t>((y / scale) * Side + x / scale)];
        const std::uint32_t got = png->pixels[static_cast<std::size_t>(y * side + x)];
        // Where the icon is transparent only the alpha has to be 0, and the colour beneath it is
        // ignored. Elsewhere the alpha must be 255 and the colour must match exactly.
        mismatches += want == Transparent ? (got >> 24) != 0 : got != (0xFF000000u | want);
      }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

// Byte equality carries the picture checks made on the file over to the copy built into the
// program.
TEST(ProgramIcon, IsEmbeddedAsThePngFile) {
  const std::span<const std::uint8_t> embedded = ProgramIconPng();
  EXPECT_EQ(std::vector<std::uint8_t>(embedded.begin(), embedded.end()), readFile("kakemato.png"));
}

}  // namespace
