// kakemato_regionc: compiles the sprite pictures into the region table source
// and embeds the pictures and the program icon in a second source.
//
//   kakemato_regionc --regions OUT.cpp --pictures OUT.cpp --icon ICON.png SPRITE.bmp...
//
// A sprite's number is the first two digits of its file name. Any fault is
// reported on stderr naming the file, and nothing is written.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/bmp/bmp.h"
#include "assets/rgn_block.h"
#include "tools/regionc/region_bands.h"

namespace {

constexpr int SpriteCount = RGNSpriteCount;
constexpr std::size_t BlockRects = RGNBlockRects;  // a longer list would not fit its block

constexpr std::uint32_t Black = 0x000000, White = 0xFFFFFF, Red = 0xFF0000, DarkRed = 0x800000, Face = 0xFFC7AC,
                        Olive = 0x808000, Yellow = 0xFFFF00, Grey = 0x808080;

struct SpriteRule {
  int width, height;
  std::vector<std::uint32_t> colours;
};

SpriteRule ruleFor(int sprite) {
  if (sprite == 0) return {14, 16, {Red, DarkRed, White}};
  if (sprite <= 11) return {51, 30, {Black, White}};
  if (sprite <= 14) return {26, 20, {Black, Face, White}};
  if (sprite == 15) return {8, 18, {Olive, Yellow, Grey, White}};
  return {51, 25, {Black, White}};
}

struct Failure {
  std::string message;
};

std::string hexColour(std::uint32_t c) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c & 0xFFFFFF));
  return text;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path.string() + ": cannot be read"};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int spriteNumber(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.size() < 2 || name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9')
    throw Failure{path.string() + ": the file name must start with the two-digit sprite number"};
  const int number = (name[0] - '0') * 10 + (name[1] - '0');
  if (number >= SpriteCount)
    throw Failure{path.string() + ": sprite number " + std::to_string(number) + " is not 00 to 16"};
  return number;
}

struct Sprite {
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
  std::vector<BandRect> rects;
};

Sprite compileSprite(const std::filesystem::path& path, int number) {
  Sprite sprite{path, readFile(path), {}};
  const std::string file = path.string();
  std::string why;
  const std::optional<Bitmap> picture = decodeBmp(sprite.bytes, &why);
  if (!picture) throw Failure{file + ": not a 24-bit uncompressed BMP: " + why};

  const SpriteRule rule = ruleFor(number);
  if (picture->width != rule.width || picture->height != rule.height)
    throw Failure{file + ": sprite " + std::to_string(number) + " must be " + std::to_string(rule.width) + " x " +
                  std::to_string(rule.height) + " pixels, the picture is " + std::to_string(picture->width) + " x " +
                  std::to_string(picture->height)};

  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x) {
      const std::uint32_t c = picture->at(x, y);
      bool known = false;
      for (std::uint32_t allowed : rule.colours) known = known || c == allowed;
      if (known) continue;
      std::string palette;
      for (std::uint32_t allowed : rule.colours) palette += (palette.empty() ? "#" : ", #") + hexColour(allowed);
      throw Failure{file + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has colour #" +
                    hexColour(c) + ", not one of sprite " + std::to_string(number) + "'s colours (" + palette + ")"};
    }

  sprite.rects = bandRects(*picture);
  if (sprite.rects.empty()) throw Failure{file + ": the picture has no opaque pixel"};
  if (sprite.rects.size() > BlockRects)
    throw Failure{file + ": the shape needs " + std::to_string(sprite.rects.size()) + " rectangles, more than the " +
                  std::to_string(BlockRects) + " a region block holds"};
  return sprite;
}

BandRect boundOf(const std::vector<BandRect>& rects) {
  BandRect bound = rects.front();
  for (const BandRect& r : rects) {
    bound.left = std::min(bound.left, r.left);
    bound.top = std::min(bound.top, r.top);
    bound.right = std::max(bound.right, r.right);
    bound.bottom = std::max(bound.bottom, r.bottom);
  }
  return bound;
}

std::string twoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

std::string rectText(const BandRect& r) {
  std::ostringstream out;
  out << '{' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << '}';
  return out.str();
}

std::string regionSource(const std::array<Sprite, SpriteCount>& sprites) {
  std::ostringstream out;
  out << "// Generated by kakemato_regionc from the assets/sprites BMPs; do not edit.\n"
         "#include \"assets/mod_RGN_Data.h\"\n";
  for (int n = 0; n < SpriteCount; ++n) {
    const std::vector<BandRect>& rects = sprites[n].rects;
    out << "\n// " << sprites[n].path.filename().string() << "\n"
        << "void SetRGNData" << twoDigits(n) << "(RGNBlock& block) {\n"
        << "  block.rdh.dwSize = 32;\n"
        << "  block.rdh.iType = 1;\n"
        << "  block.rdh.nCount = " << rects.size() << ";\n"
        << "  block.rdh.nRgnSize = " << 16 * rects.size() << ";\n"
        << "  block.rdh.rcBound = " << rectText(boundOf(rects)) << ";\n";
    for (std::size_t i = 0; i < rects.size(); ++i)
      out << "  block.Buffer[" << i << "] = " << rectText(rects[i]) << ";\n";
    out << "}\n";
  }
  out << "\nvoid (*const SetRGNData[RGNSpriteCount])(RGNBlock&) = {\n";
  for (int n = 0; n < SpriteCount; ++n) out << "    SetRGNData" << twoDigits(n) << ",\n";
  out << "};\n";
  return out.str();
}

void byteArray(std::ostringstream& out, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    char text[8];
    std::snprintf(text, sizeof text, " 0x%02X,", static_cast<unsigned>(bytes[i]));
    out << text;
  }
  out << "\n};\n";
}

std::string pictureSource(const std::array<Sprite, SpriteCount>& sprites, const std::vector<std::uint8_t>& icon) {
  std::ostringstream out;
  out << "// Generated by kakemato_regionc from the assets/sprites BMPs and assets/icon/kakemato.png;"
         " do not edit.\n"
         "#include \"assets/sprite_pictures.h\"\n\nnamespace {\n\n";
  for (int n = 0; n < SpriteCount; ++n) {
    out << "// " << sprites[n].path.filename().string() << "\n";
    byteArray(out, "Picture" + twoDigits(n), sprites[n].bytes);
  }
  out << "\n";
  byteArray(out, "IconPng", icon);
  out << "\nconstexpr std::span<const std::uint8_t> Pictures[] = {\n";
  for (int n = 0; n < SpriteCount; ++n) out << "    Picture" << twoDigits(n) << ",\n";
  out << "};\n\n}  // namespace\n\n"
         "std::span<const std::uint8_t> SpritePictureBytes(int sprite) {\n"
         "  if (sprite < 0 || sprite >= static_cast<int>(std::size(Pictures))) return {};\n"
         "  return Pictures[sprite];\n"
         "}\n\n"
         "std::span<const std::uint8_t> ProgramIconPng() { return IconPng; }\n";
  return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw Failure{path.string() + ": cannot be written"};
}

struct Options {
  std::filesystem::path regions, pictures, icon;
  std::vector<std::filesystem::path> sprites;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue = arg == "--regions" || arg == "--pictures" || arg == "--icon";
    if (takesValue && i + 1 == argc) throw Failure{arg + " needs a file name"};
    if (arg == "--regions")
      options.regions = argv[++i];
    else if (arg == "--pictures")
      options.pictures = argv[++i];
    else if (arg == "--icon")
      options.icon = argv[++i];
    else if (arg.starts_with("--"))
      throw Failure{"unknown option " + arg};
    else
      options.sprites.emplace_back(arg);
  }
  if (options.regions.empty() || options.pictures.empty() || options.icon.empty())
    throw Failure{"usage: kakemato_regionc --regions OUT.cpp --pictures OUT.cpp --icon ICON.png SPRITE.bmp..."};
  return options;
}

std::vector<std::uint8_t> readIcon(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes = readFile(path);
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < sizeof signature || !std::equal(std::begin(signature), std::end(signature), bytes.begin()))
    throw Failure{path.string() + ": not a PNG file"};
  return bytes;
}

void run(const Options& options) {
  std::array<Sprite, SpriteCount> sprites;
  std::array<bool, SpriteCount> seen{};
  for (const std::filesystem::path& path : options.sprites) {
    const int number = spriteNumber(path);
    if (seen[number])
      throw Failure{path.string() + ": sprite " + std::to_string(number) + " is given twice (also " +
                    sprites[number].path.string() + ")"};
    seen[number] = true;
    sprites[number] = compileSprite(path, number);
  }
  for (int n = 0; n < SpriteCount; ++n)
    if (!seen[n]) throw Failure{"no picture given for sprite " + twoDigits(n)};
  const std::vector<std::uint8_t> icon = readIcon(options.icon);
  writeFile(options.regions, regionSource(sprites));
  writeFile(options.pictures, pictureSource(sprites, icon));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    run(parseOptions(argc, argv));
    return 0;
  } catch (const Failure& failure) {
    std::cerr << "kakemato_regionc: " << failure.message << "\n";
    return 1;
  }
}
