// kakemato_icongen: draws the program icon and writes it as a Windows icon and
// as PNG files.
//
//   kakemato_icongen OUTPUT_DIR
//
// writes kakemato.ico (32 x 32, 16 colours, with its transparency mask),
// kakemato.png (32 x 32 RGBA) and kakemato-64/-128/-256.png, enlarged pixel for
// pixel so that the drawing stays crisp.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/png/png_writer.h"

namespace {

constexpr int Side = 32;

// A mounted archer at full draw on a galloping horse: grey string, shaft and
// the rider's leg, the arrow's olive head past the bow. '.' is transparent.
constexpr std::array<const char*, Side> Art = {
    "................................", "..................#.............", "...................#............",
    "...........##.......#...........", "..........####.l.....#..........", "..........####..l....#..........",
    "...........##....l...#..........", "..........####....l...#.........", ".........######gggggggg#ooo.....",
    "........##.####.......#.........", "........#..####..l....#.........", "...........####.l....#..........",
    "...........####l.....#..........", "..........#####.....#.......#...", "..........######...#.......##...",
    "..........######..#.......####..", "...ggg....####g##........######.", ".gglll...######g###.....########",
    ".gl....########g#####..####..###", "gl....##########g######g##....##", "g....###########g#######........",
    ".....###################........", ".....##################.........", "......#################.........",
    "......#####....#######..........", ".....####.......###.##..........", "....###.........##...##.........",
    "...##..........##.....##........", "..##...........#.......##.......", "..#...........##........#.......",
    "................................", "................................",
};

// The sixteen colours of the classic icon palette, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 16> Palette = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                   0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Palette index of each drawing character; -1 is transparent.
int paletteIndex(char c) {
  switch (c) {
    case '#': return 0;  // black
    case 'o': return 3;  // olive
    case 'l': return 7;  // light grey
    case 'g': return 8;  // grey
    case '.': return -1;
  }
  throw std::runtime_error(std::string("unknown drawing character '") + c + "'");
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, unsigned v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// One 4-bit image: header, palette, colour rows and mask rows, both bottom-up.
std::vector<std::uint8_t> iconFile() {
  constexpr int colourRowBytes = Side / 2;  // 4 bits a pixel, already a multiple of 4
  constexpr int maskRowBytes = Side / 8;    // 1 bit a pixel, already a multiple of 4
  constexpr int imageBytes = 40 + 16 * 4 + Side * (colourRowBytes + maskRowBytes);

  std::vector<std::uint8_t> out;
  put16(out, 0);  // ICONDIR: reserved, type 1 (icon), one image
  put16(out, 1);
  put16(out, 1);
  out.push_back(Side);  // ICONDIRENTRY
  out.push_back(Side);
  out.push_back(16);  // colours
  out.push_back(0);
  put16(out, 1);  // planes
  put16(out, 4);  // bits per pixel
  put32(out, imageBytes);
  put32(out, 6 + 16);

  put32(out, 40);  // BITMAPINFOHEADER; the height counts the colour rows and the mask rows
  put32(out, Side);
  put32(out, Side * 2);
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);
  put32(out, Side * (colourRowBytes + maskRowBytes));
  put32(out, 0);
  put32(out, 0);
  put32(out, 16);
  put32(out, 0);
  for (std::uint32_t c : Palette) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
    out.push_back(static_cast<std::uint8_t>(c >> 16));
    out.push_back(0);
  }
  for (int y = Side - 1; y >= 0; --y)
    for (int x = 0; x < Side; x += 2) {
      const int a = paletteIndex(Art[y][x]), b = paletteIndex(Art[y][x + 1]);
      // Transparent pixels are black in the colour rows, so the mask shows the desktop through.
      out.push_back(static_cast<std::uint8_t>(((a < 0 ? 0 : a) << 4) | (b < 0 ? 0 : b)));
    }
  for (int y = Side - 1; y >= 0; --y)
    for (int byte = 0; byte < maskRowBytes; ++byte) {
      unsigned bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (paletteIndex(Art[y][byte * 8 + bit]) < 0) bits |= 0x80u >> bit;
      out.push_back(static_cast<std::uint8_t>(bits));
    }
  return out;
}

RgbaImage iconImage(int scale) {
  RgbaImage image(Side * scale, Side * scale, 0x00000000);
  for (int y = 0; y < Side * scale; ++y)
    for (int x = 0; x < Side * scale; ++x) {
      const int index = paletteIndex(Art[y / scale][x / scale]);
      if (index >= 0) image.set(x, y, 0xFF000000u | Palette[index]);
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kakemato_icongen OUTPUT_DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  const std::vector<std::uint8_t> ico = iconFile();
  std::ofstream out(dir / "kakemato.ico", std::ios::binary);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::cerr << "kakemato_icongen: " << (dir / "kakemato.ico").string() << ": cannot be written\n";
    return 1;
  }

  for (int scale : {1, 2, 4, 8}) {
    const std::string name = scale == 1 ? "kakemato.png" : "kakemato-" + std::to_string(Side * scale) + ".png";
    std::string error;
    if (!writePng((dir / name).string(), iconImage(scale), &error)) {
      std::cerr << "kakemato_icongen: " << error << "\n";
      return 1;
    }
  }
  return 0;
}
