// kakemato_contact_sheet: one picture of all the artwork, to look at while drawing.
//
//   kakemato_contact_sheet OUT.png
//
// Shows the seventeen sprites enlarged x8 with their numbers; the gallop with
// the rider in its places, x4 and at 1:1 (also as it runs across the screen,
// 3 px a tick); the standing horse with its rider; and a broken target with an
// arrow through it as the target window shows them. Horse and rider are drawn
// from their region lists, the way the horse window shows them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "assets/bmp/bmp.h"
#include "assets/mod_RGN_Data.h"
#include "assets/sprite_pictures.h"
#include "tools/png/png_writer.h"

namespace {

constexpr std::uint32_t Paper = 0xFFFFFFFF, Grid = 0xFFE4E4E4, Frame = 0xFFE08080, Ink = 0xFF000000,
                        Ground = 0xFF9CB4F0, Label = 0xFF404040, Sky = 0xFFD8E4F0;

// The rider's place above and right of the horse's anchor: at rest, then frames 1 to 10.
constexpr int RestRiderDx = 5, RestRiderDy = -10, GallopRiderDx = 6;
constexpr std::array<int, 10> GallopRiderDy = {-10, -10, -11, -11, -11, -11, -11, -11, -11, -12};

// Digits 0-9 in a 3 x 5 font, one row of three bits per entry.
constexpr std::array<std::array<std::uint8_t, 5>, 10> Digits = {{{7, 5, 5, 5, 7},
                                                                 {2, 6, 2, 2, 7},
                                                                 {7, 1, 7, 4, 7},
                                                                 {7, 1, 3, 1, 7},
                                                                 {5, 5, 7, 1, 1},
                                                                 {7, 4, 7, 1, 7},
                                                                 {7, 4, 7, 5, 7},
                                                                 {7, 1, 2, 2, 2},
                                                                 {7, 5, 7, 5, 7},
                                                                 {7, 5, 7, 1, 7}}};

void drawNumber(RgbaImage& sheet, int x, int y, int number, int scale) {
  const std::string text = std::to_string(number);
  for (char c : text) {
    const auto& glyph = Digits[static_cast<std::size_t>(c - '0')];
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph[static_cast<std::size_t>(row)] & (4 >> col))
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) sheet.set(x + col * scale + dx, y + row * scale + dy, Label);
    x += 4 * scale;
  }
}

Bitmap picture(int sprite) {
  std::string error;
  std::optional<Bitmap> bitmap = decodeBmp(SpritePictureBytes(sprite), &error);
  if (!bitmap) throw std::runtime_error("sprite " + std::to_string(sprite) + ": " + error);
  return *bitmap;
}

RGNBlock shape(int sprite) {
  RGNBlock block{};
  SetRGNData[sprite](block);
  return block;
}

// A sprite's picture enlarged, on a grid, inside a frame of its full size.
void drawTile(RgbaImage& sheet, int x0, int y0, const Bitmap& bitmap, int scale) {
  for (int y = -1; y <= bitmap.height * scale; ++y)
    for (int x = -1; x <= bitmap.width * scale; ++x) {
      const bool edge = x < 0 || y < 0 || x == bitmap.width * scale || y == bitmap.height * scale;
      if (edge) {
        sheet.set(x0 + x, y0 + y, Frame);
        continue;
      }
      const std::uint32_t c = bitmap.at(x / scale, y / scale);
      const bool gridLine = x % scale == 0 || y % scale == 0;
      sheet.set(x0 + x, y0 + y, c != 0xFFFFFF ? 0xFF000000u | c : (gridLine ? Grid : Paper));
    }
}

// Fills a region list's rectangles, offset and enlarged.
void fillShape(RgbaImage& sheet, int x0, int y0, const RGNBlock& block, int scale, std::uint32_t colour) {
  for (std::uint32_t i = 0; i < block.rdh.nCount; ++i) {
    const RECT& r = block.Buffer[i];
    for (int y = r.top * scale; y < r.bottom * scale; ++y)
      for (int x = r.left * scale; x < r.right * scale; ++x) sheet.set(x0 + x, y0 + y, colour);
  }
}

// Paints a picture inside its shape, as the target window does.
void paintPicture(RgbaImage& sheet, int x0, int y0, int sprite, int scale) {
  const Bitmap bitmap = picture(sprite);
  const RGNBlock block = shape(sprite);
  for (std::uint32_t i = 0; i < block.rdh.nCount; ++i) {
    const RECT& r = block.Buffer[i];
    for (int y = r.top * scale; y < r.bottom * scale; ++y)
      for (int x = r.left * scale; x < r.right * scale; ++x)
        sheet.set(x0 + x, y0 + y, 0xFF000000u | bitmap.at(x / scale, y / scale));
  }
}

// Horse and rider with the horse's anchor at (x0, y0), the ground line under row 27.
void drawMounted(RgbaImage& sheet, int x0, int y0, int horse, int riderDx, int riderDy, int scale) {
  for (int x = -2 * scale; x < 53 * scale; ++x)
    for (int y = 28 * scale; y < 28 * scale + std::max(1, scale / 2); ++y) sheet.set(x0 + x, y0 + y, Ground);
  fillShape(sheet, x0, y0, shape(horse), scale, Ink);
  fillShape(sheet, x0 + riderDx * scale, y0 + riderDy * scale, shape(16), scale, Ink);
}

void drawGallopFrame(RgbaImage& sheet, int x0, int y0, int frame, int scale) {
  drawMounted(sheet, x0, y0, frame, GallopRiderDx, GallopRiderDy[static_cast<std::size_t>(frame - 1)], scale);
}

// Frame f in pink under frame f + 1 drawn 3 px further on, as the next tick
// shows it: a hoof that stays on the ground shows no pink beside it.
void drawOnionSkin(RgbaImage& sheet, int x0, int y0, int frame, int scale) {
  const int next = frame % 10 + 1;
  for (int x = -2 * scale; x < 56 * scale; ++x) sheet.set(x0 + x, y0 + 28 * scale, Ground);
  fillShape(sheet, x0, y0, shape(frame), scale, 0xFFF0A0A0);
  fillShape(sheet, x0 + 3 * scale, y0, shape(next), scale, Ink);
}

RgbaImage contactSheet() {
  constexpr int Tile = 8, Margin = 24, Width = 1540;
  RgbaImage sheet(Width, 4000, Paper);

  // The seventeen sprites, x8, with their numbers.
  int x = Margin, y = Margin, rowHeight = 0;
  for (int n = 0; n < 17; ++n) {
    const Bitmap bitmap = picture(n);
    if (x + bitmap.width * Tile > Width - Margin) {
      x = Margin;
      y += rowHeight + 16;
      rowHeight = 0;
    }
    drawNumber(sheet, x, y, n, 3);
    drawTile(sheet, x, y + 20, bitmap, Tile);
    x += bitmap.width * Tile + Margin;
    rowHeight = std::max(rowHeight, bitmap.height * Tile + 20);
  }
  y += rowHeight + 32;

  // The gallop with its rider, x4, five to a row.
  for (int frame = 1; frame <= 10; ++frame) {
    const int col = (frame - 1) % 5, row = (frame - 1) / 5;
    const int fx = Margin + col * 58 * 4, fy = y + row * 44 * 4;
    drawNumber(sheet, fx, fy, frame, 2);
    drawGallopFrame(sheet, fx, fy + 13 * 4, frame, 4);
  }
  y += 2 * 44 * 4 + 8;

  // Each frame over the one before it, x4, to show that no planted hoof slides.
  for (int frame = 1; frame <= 10; ++frame) {
    const int col = (frame - 1) % 5, row = (frame - 1) / 5;
    const int fx = Margin + col * 58 * 4, fy = y + row * 32 * 4;
    drawNumber(sheet, fx, fy, frame, 2);
    drawOnionSkin(sheet, fx, fy + 2 * 4, frame, 4);
  }
  y += 2 * 32 * 4 + 16;

  // At 1:1 and x2 as the player sees them, then the standing horse.
  for (int frame = 1; frame <= 10; ++frame) drawGallopFrame(sheet, Margin + (frame - 1) * 60, y + 13, frame, 1);
  drawMounted(sheet, Margin + 10 * 60 + 20, y + 13, 11, RestRiderDx, RestRiderDy, 1);
  y += 50;
  for (int frame = 1; frame <= 10; ++frame)
    drawGallopFrame(sheet, Margin + ((frame - 1) % 5) * 120, y + 26 + ((frame - 1) / 5) * 86, frame, 2);
  drawMounted(sheet, Margin + 5 * 120 + 20, y + 26, 11, RestRiderDx, RestRiderDy, 2);
  y += 2 * 86 + 16;

  // The standing horse with its rider, x4; a broken target with the arrow of
  // the centre hit passing through and one stuck off centre, x4 and 1:1.
  drawMounted(sheet, Margin, y + 12 * 4, 11, RestRiderDx, RestRiderDy, 4);
  const int tx = Margin + 58 * 4 + 40, ty = y;
  for (int yy = 0; yy < 34 * 4; ++yy)
    for (int xx = 0; xx < 90 * 4; ++xx) sheet.set(tx + xx, ty + yy, Sky);
  paintPicture(sheet, tx + 2 * 4, ty, 12, 4);
  paintPicture(sheet, tx + 2 * 4 + 10 * 4, ty + 8 * 4, 15, 4);
  paintPicture(sheet, tx + 50 * 4 - 5 * 4, ty, 13, 4);
  paintPicture(sheet, tx + 50 * 4 + 5 * 4, ty, 14, 4);
  paintPicture(sheet, tx + 50 * 4 + 9 * 4, ty, 15, 4);  // its shaft on the target's columns 12 and 13
  const int sx = tx + 90 * 4 + 20;
  for (int yy = 0; yy < 34; ++yy)
    for (int xx = 0; xx < 90; ++xx) sheet.set(sx + xx, ty + yy, Sky);
  paintPicture(sheet, sx + 2, ty, 12, 1);
  paintPicture(sheet, sx + 12, ty + 8, 15, 1);
  paintPicture(sheet, sx + 50 - 5, ty, 13, 1);
  paintPicture(sheet, sx + 50 + 5, ty, 14, 1);
  paintPicture(sheet, sx + 50 + 9, ty, 15, 1);
  y += 44 * 4;

  RgbaImage used(Width, std::min(y, sheet.height), Paper);
  for (int yy = 0; yy < used.height; ++yy)
    for (int xx = 0; xx < Width; ++xx) used.set(xx, yy, sheet.get(xx, yy));
  return used;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kakemato_contact_sheet OUT.png\n";
    return 2;
  }
  try {
    std::string error;
    if (!writePng(argv[1], contactSheet(), &error)) {
      std::cerr << "kakemato_contact_sheet: " << error << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "kakemato_contact_sheet: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
