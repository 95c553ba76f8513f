// A 32-bit pixel surface that stores only what is drawn on it.
//
// A canvas covers the whole work area but its sprites cover a few thousand
// pixels, so a surface is a background colour plus 64 x 16 tiles allocated
// where something different was drawn. Clearing drops the tiles.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rgn/platform/gdi/picture.h"
#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform {

// An immutable picture painted whole, for example a sprite.
class Picture {
 public:
  Picture(int width, int height, std::vector<std::uint32_t> pixels);
  // With a coverage per pixel (0 clear, 255 opaque), as icons have.
  Picture(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::uint8_t> alpha);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  pixman_image_t* image() const { return image_; }
  const std::uint32_t* bits() const { return pixels_.data(); }
  bool hasAlpha() const { return !alpha_.empty(); }
  std::uint8_t alpha(int x, int y) const {
    return alpha_.empty() ? 255 : alpha_[static_cast<std::size_t>(y) * width_ + x];
  }

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
  std::vector<std::uint8_t> alpha_;
  pixman_image_t* image_;
};

class Surface {
 public:
  // Wide, short tiles: the sprites stand in strips along the screen's edges.
  static constexpr int kTileW = 64;
  static constexpr int kTileH = 16;
  static constexpr int kMaxSide = 16384;

  Surface(int width, int height, std::uint32_t background);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t background() const { return background_; }

  // Keeps what lies inside both sizes.
  void resize(int width, int height);
  void clear(std::uint32_t colour);
  void fill(const Region& area, std::uint32_t colour, const Region* clip);
  // Copies src's rectangle to (dstX, dstY); parts outside either surface are skipped.
  void copy(const Surface& src, const RECT& from, int dstX, int dstY, const Region* clip);
  // Paints the whole picture with its top-left pixel at (x, y).
  void draw(const Picture& picture, int x, int y, const Region* clip);

  std::uint32_t pixel(int x, int y) const;
  // Reads a rectangle into dst (stride in pixels); outside the surface reads as background.
  void read(const RECT& area, std::uint32_t* dst, int stride) const;

  // The boxes drawn since the last call (some may hold the pixels they had).
  Region takeDamage();
  bool damaged() const { return !damage_.empty(); }
  std::size_t tileCount() const { return used_.size(); }

 private:
  struct Tile;

  int columns() const { return (width_ + kTileW - 1) / kTileW; }
  Tile* tileAt(int column, int row) const;
  Tile& obtain(int column, int row, bool overwritten = false);
  void release(int index);
  // The boxes of area inside the surface and inside clip, or nullptr clip for none.
  void clipped(const Region& area, const Region* clip, pixman_region32_t* out) const;
  void addDamage(const pixman_box32_t& box);

  template <class Op>
  void forEachTileBox(const pixman_box32_t& box, Op&& op);
  template <class Op>
  void forEachTileBox(const pixman_region32_t* boxes, Op&& op);

  int width_ = 0;
  int height_ = 0;
  std::uint32_t background_;
  std::vector<std::unique_ptr<Tile>> grid_;
  std::vector<int> used_;
  std::vector<std::unique_ptr<Tile>> spare_;
  std::vector<RECT> damage_;
};

}  // namespace platform
