/*
 * Stores a canvas as a grid of tiles that exist only where something has been drawn; an empty cell
 * reads as the background colour. used_ lists the index of each filled cell and must stay in step
 * with grid_, while spare_ keeps released tiles for reuse. fill, copy and draw clip to the
 * surface, cut the boxes along tile borders, mostly through forEachTileBox, and write into tiles
 * fetched by obtain. Changes are also noted as damage, which gathers until takeDamage hands it
 * over and empties the list. pixel and read allocate no tiles.
 */
#include "rgn/platform/gdi/surface.h"

#include <algorithm>
#include <cstring>

namespace platform {

// A COLORREF has red in its low byte and a pixel has blue there, so the two outer channels change
// places: RGB(0x12, 0x34, 0x56) becomes 0x00123456.
std::uint32_t toPixel(COLORREF c) {
  return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
         static_cast<std::uint32_t>(GetBValue(c));
}

COLORREF toColorRef(std::uint32_t p) {
  return RGB(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff));
}

Picture::Picture(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(std::move(pixels)) {
  // Missing pixels are added as 0, black, and surplus ones are cut off, so the buffer matches the
  // size that pixman is told.
  pixels_.resize(static_cast<std::size_t>(width_) * height_);
  // pixman uses this buffer in place, so pixels_ must not be reallocated while image_ lives. The
  // stride is in bytes, four to a pixel.
  image_ = pixman_image_create_bits(PIXMAN_x8r8g8b8, width_, height_, pixels_.data(), width_ * 4);
}

Picture::Picture(int width, int height, std::vector<std::uint32_t> pixels, std::vector<std::uint8_t> alpha)
    : Picture(width, height, std::move(pixels)) {
  alpha_ = std::move(alpha);
  // Missing alpha values become 255, opaque.
  alpha_.resize(static_cast<std::size_t>(width_) * height_, 255);
}

Picture::~Picture() {
  if (image_) pixman_image_unref(image_);
}

struct Surface::Tile {
  void fillAll(std::uint32_t colour) {
    // Black, the canvases' background, is all zero bytes: memset is fastest.
    if (colour == 0) {
      std::memset(pixels, 0, sizeof pixels);
      return;
    }
    fillBox(0, 0, kTileW, kTileH, colour);
  }
  void fillBox(int x1, int y1, int x2, int y2, std::uint32_t colour) {
    // pixman_fill takes its stride in 32-bit words and a width and height instead of a far corner.
    // It returns false when it has no routine for the job, and the plain loop then does the fill.
    if (pixman_fill(pixels, kTileW, 32, x1, y1, x2 - x1, y2 - y1, colour)) return;
    for (int y = y1; y < y2; ++y) std::fill(pixels + y * kTileW + x1, pixels + y * kTileW + x2, colour);
  }
  // Copies a w x h block from bits (stride in pixels) into this tile.
  // Sprite clips are runs a few pixels long: a plain row copy beats a library call.
  void blit(const std::uint32_t* bits, int stride, int sx, int sy, int dx, int dy, int w, int h) {
    for (int y = 0; y < h; ++y) {
      // The row offset is widened before multiplying, so that a large picture cannot overflow an
      // int.
      const std::uint32_t* from = bits + static_cast<std::ptrdiff_t>(sy + y) * stride + sx;
      std::uint32_t* to = pixels + (dy + y) * kTileW + dx;
      if (w <= 8) {
        for (int x = 0; x < w; ++x) to[x] = from[x];
      } else {
        std::memcpy(to, from, static_cast<std::size_t>(w) * 4);
      }
    }
  }

  std::uint32_t pixels[kTileW * kTileH];
};

namespace {

int clampSide(int v) { return std::clamp(v, 0, Surface::kMaxSide); }

// Boxes that do not meet give reversed edges, such as x from 20 to 10 for 0..10 and 20..30, so
// callers test the result with isEmpty.
pixman_box32_t intersect(const pixman_box32_t& a, const pixman_box32_t& b) {
  return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

bool isEmpty(const pixman_box32_t& b) { return b.x1 >= b.x2 || b.y1 >= b.y2; }

// Rounds down, where plain division rounds towards zero: for d = 64, -1 gives -1, -64 gives -1 and
// -65 gives -2.
int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

}  // namespace

Surface::Surface(int width, int height, std::uint32_t background) : background_(background) { resize(width, height); }

Surface::~Surface() = default;

// Returns null for a cell that is all background. The column and row are not checked, so they must
// lie inside the grid.
Surface::Tile* Surface::tileAt(int column, int row) const {
  return grid_[static_cast<std::size_t>(row) * columns() + column].get();
}

// Returns the tile of a cell, making it if needed. With overwritten set, a new tile skips the
// background fill, and one taken from spare_ then still holds the pixels of its former use.
Surface::Tile& Surface::obtain(int column, int row, bool overwritten) {
  auto& cell = grid_[static_cast<std::size_t>(row) * columns() + column];
  if (!cell) {
    if (!spare_.empty()) {
      cell = std::move(spare_.back());
      spare_.pop_back();
    } else {
      cell = std::make_unique<Tile>();
    }
    // A tile that the caller writes all over needs no background first.
    if (!overwritten) cell->fillAll(background_);
    // Noted only when the tile is created, so an index appears once in used_.
    used_.push_back(row * columns() + column);
  }
  return *cell;
}

void Surface::release(int index) {
  auto& cell = grid_[static_cast<std::size_t>(index)];
  if (!cell) return;
  // A few spare tiles keep a canvas that is cleared every frame off the allocator.
  if (spare_.size() < 256) spare_.push_back(std::move(cell));
  // If the tile went to spare_, the cell is already null; otherwise this frees it.
  cell.reset();
  // A filled cell is listed in used_, so the search finds it.
  used_.erase(std::find(used_.begin(), used_.end(), index));
}

void Surface::resize(int width, int height) {
  width = clampSide(width);
  height = clampSide(height);
  // The grid test lets the constructor's first call through. A call that changes nothing adds no
  // damage.
  if (width == width_ && height == height_ && !grid_.empty()) return;
  // Rounded up, so that one pixel past a tile border opens another column.
  const int newColumns = (width + kTileW - 1) / kTileW;
  const int newRows = (height + kTileH - 1) / kTileH;
  std::vector<std::unique_ptr<Tile>> grid(static_cast<std::size_t>(newColumns) * newRows);
  std::vector<int> used;
  // Indices in used_ were made with the old column count, so they must be decoded with it before
  // width_ changes. A surface without columns has no used tiles, so the division never meets zero.
  const int oldColumns = columns();
  for (int index : used_) {
    const int column = index % oldColumns;
    const int row = index / oldColumns;
    auto& tile = grid_[static_cast<std::size_t>(index)];
    if (column >= newColumns || row >= newRows) {
      if (spare_.size() < 256) spare_.push_back(std::move(tile));
      continue;
    }
    // Pixels beyond the new edge must not come back if the surface grows again.
    const int keepX = std::min(kTileW, width - column * kTileW);
    const int keepY = std::min(kTileH, height - row * kTileH);
    if (keepX < kTileW) tile->fillBox(keepX, 0, kTileW, kTileH, background_);
    if (keepY < kTileH) tile->fillBox(0, keepY, kTileW, kTileH, background_);
    // The index changes with the column count: column 1 of row 2 is cell 9 in a grid of 4 columns
    // and cell 13 in one of 6.
    grid[static_cast<std::size_t>(row) * newColumns + column] = std::move(tile);
    used.push_back(row * newColumns + column);
  }
  grid_ = std::move(grid);
  used_ = std::move(used);
  width_ = width;
  height_ = height;
  addDamage({0, 0, width_, height_});
}

// Writes no pixels: it takes every tile away and changes the colour that empty cells stand for.
// The cost therefore follows the number of tiles in use, not the size of the surface.
void Surface::clear(std::uint32_t colour) {
  for (int index : used_) {
    auto& cell = grid_[static_cast<std::size_t>(index)];
    if (spare_.size() < 256) spare_.push_back(std::move(cell));
    cell.reset();
  }
  used_.clear();
  background_ = colour;
  addDamage({0, 0, width_, height_});
}

void Surface::clipped(const Region& area, const Region* clip, pixman_region32_t* out) const {
  // Starting from the surface's own rectangle keeps later tile indices inside the grid. out is
  // initialised here, and the caller must finalise it.
  pixman_region32_init_rect(out, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  pixman_region32_intersect(out, out, const_cast<pixman_region32_t*>(area.pixman()));
  if (clip) pixman_region32_intersect(out, out, const_cast<pixman_region32_t*>(clip->pixman()));
}

void Surface::addDamage(const pixman_box32_t& box) {
  if (isEmpty(box)) return;
  // A surface whose damage nobody takes keeps one box, not a list without end.
  constexpr std::size_t kMostBoxes = 512;
  if (damage_.size() >= kMostBoxes) {
    // The new box is joined with all 512 stored ones, so the list falls back to a single box that
    // covers at least the same pixels.
    RECT all = {box.x1, box.y1, box.x2, box.y2};
    for (const RECT& r : damage_) {
      all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
             std::max(all.bottom, r.bottom)};
    }
    damage_.assign(1, all);
    return;
  }
  damage_.push_back({box.x1, box.y1, box.x2, box.y2});
}

Region Surface::takeDamage() {
  // The damaged boxes may overlap; Region gathers them as they are and merges them when first
  // read.
  Region damage(damage_);
  damage_.clear();
  return damage;
}

// Calls op(column, row, part) for each part of the box that lies in one tile.
template <class Op>
void Surface::forEachTileBox(const pixman_box32_t& box, Op&& op) {
  // Damage is noted here once per box, before it is cut up, so callers that go through this
  // function do not add it themselves.
  addDamage(box);
  // Most sprite boxes lie inside one tile.
  const int firstColumn = box.x1 / kTileW, firstRow = box.y1 / kTileH;
  // Right and bottom edges are exclusive, so the last pixel decides: a box that ends exactly on a
  // tile border stays in one tile.
  if ((box.x2 - 1) / kTileW == firstColumn && (box.y2 - 1) / kTileH == firstRow) {
    if (!isEmpty(box)) op(firstColumn, firstRow, box);
    return;
  }
  for (int row = box.y1 / kTileH; row * kTileH < box.y2; ++row) {
    for (int column = box.x1 / kTileW; column * kTileW < box.x2; ++column) {
      // The cell may reach past the box or the surface; the intersection cuts it back to the box.
      const pixman_box32_t cell{column * kTileW, row * kTileH, (column + 1) * kTileW, (row + 1) * kTileH};
      const pixman_box32_t part = intersect(box, cell);
      if (!isEmpty(part)) op(column, row, part);
    }
  }
}

template <class Op>
void Surface::forEachTileBox(const pixman_region32_t* boxes, Op&& op) {
  int count = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(boxes), &count);
  // op is passed on as an lvalue because it is used again for the next box.
  for (int i = 0; i < count; ++i) forEachTileBox(b[i], op);
}

void Surface::fill(const Region& area, std::uint32_t colour, const Region* clip) {
  pixman_region32_t boxes;
  clipped(area, clip, &boxes);
  forEachTileBox(&boxes, [&](int column, int row, const pixman_box32_t& part) {
    const bool whole = part.x2 - part.x1 == kTileW && part.y2 - part.y1 == kTileH;
    // Filling with the background colour needs no tile: a wholly covered one is released, and a
    // missing one already shows that colour. A partly covered tile that exists must still be
    // written.
    if (colour == background_ && (whole || !tileAt(column, row))) {
      if (whole) release(row * columns() + column);
      return;
    }
    obtain(column, row)
        .fillBox(part.x1 - column * kTileW, part.y1 - row * kTileH, part.x2 - column * kTileW, part.y2 - row * kTileH,
                 colour);
  });
  pixman_region32_fini(&boxes);
}

void Surface::copy(const Surface& src, const RECT& from, int dstX, int dstY, const Region* clip) {
  if (&src == this) {
    // Overlapping copies within one surface go through a snapshot.
    Surface snapshot(width_, height_, background_);
    // The snapshot is a different object, so this call and the next take the direct path. As it
    // replaces every pixel, it visits only the tiles in use.
    snapshot.copy(*this, {0, 0, width_, height_}, 0, 0, nullptr);
    copy(snapshot, from, dstX, dstY, clip);
    return;
  }
  // Keep only the part of the source rectangle that lies inside the source.
  const pixman_box32_t source =
      intersect({from.left, from.top, from.right, from.bottom}, {0, 0, src.width_, src.height_});
  if (isEmpty(source)) return;
  // Source position = destination position + offset. Copying from left = 100 to dstX = 30 gives
  // 70, so destination column 30 reads source column 100.
  const long long ox = static_cast<long long>(from.left) - dstX;
  const long long oy = static_cast<long long>(from.top) - dstY;
  // Cutting the source also moves the target edge: with from.left = -10 and dstX = 0 the offset is
  // -10, source.x1 is 0 and writing starts at column 10. Columns 0 to 9 keep their pixels.
  const long long dx1 = source.x1 - ox, dy1 = source.y1 - oy, dx2 = source.x2 - ox, dy2 = source.y2 - oy;
  if (dx2 <= 0 || dy2 <= 0 || dx1 >= width_ || dy1 >= height_) return;
  const Region target = Region::fromRect(static_cast<int>(std::max(dx1, 0LL)), static_cast<int>(std::max(dy1, 0LL)),
                                         static_cast<int>(std::min<long long>(dx2, width_)),
                                         static_cast<int>(std::min<long long>(dy2, height_)));
  // The early return above leaves ox between source.x1 - width_ and source.x2, so the conversion
  // to int loses nothing.
  const int offX = static_cast<int>(ox);
  const int offY = static_cast<int>(oy);
  pixman_region32_t boxes;
  if (!clip && dx1 <= 0 && dy1 <= 0 && dx2 >= width_ && dy2 >= height_) {
    // Every pixel is replaced: start from the source's background and copy only its tiles.
    clear(src.background_);
    pixman_region32_init(&boxes);
    for (int index : src.used_) {
      const int sc = index % src.columns(), sr = index / src.columns();
      const pixman_box32_t cell = intersect(source, {sc * kTileW, sr * kTileH, (sc + 1) * kTileW, (sr + 1) * kTileH});
      if (isEmpty(cell)) continue;
      // Boxes are moved into destination coordinates here, as the loop below expects.
      pixman_region32_union_rect(&boxes, &boxes, cell.x1 - offX, cell.y1 - offY,
                                 static_cast<unsigned>(cell.x2 - cell.x1), static_cast<unsigned>(cell.y2 - cell.y1));
    }
    // The source may be larger than this surface, so its tiles can stick out on any side.
    pixman_region32_intersect_rect(&boxes, &boxes, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  } else {
    clipped(target, clip, &boxes);
  }
  forEachTileBox(&boxes, [&](int column, int row, const pixman_box32_t& part) {
    const bool whole = part.x2 - part.x1 == kTileW && part.y2 - part.y1 == kTileH;
    // The same part in source coordinates, walked over the source's tiles.
    const pixman_box32_t s{part.x1 + offX, part.y1 + offY, part.x2 + offX, part.y2 + offY};
    // Unless the offset is a multiple of the tile size, a part can straddle source tiles: at most
    // two columns and two rows, since it is no larger than one tile.
    for (int sr = floorDiv(s.y1, kTileH); sr * kTileH < s.y2; ++sr) {
      for (int sc = floorDiv(s.x1, kTileW); sc * kTileW < s.x2; ++sc) {
        const pixman_box32_t piece = intersect(s, {sc * kTileW, sr * kTileH, (sc + 1) * kTileW, (sr + 1) * kTileH});
        if (isEmpty(piece)) continue;
        const Tile* from_tile = src.tileAt(sc, sr);
        // From source to destination coordinates by the offset, then relative to the destination
        // tile.
        const int tx = piece.x1 - offX - column * kTileW;
        const int ty = piece.y1 - offY - row * kTileH;
        const int w = piece.x2 - piece.x1;
        const int h = piece.y2 - piece.y1;
        if (!from_tile) {
          if (src.background_ == background_ && !tileAt(column, row)) continue;
          obtain(column, row, whole).fillBox(tx, ty, tx + w, ty + h, src.background_);
          continue;
        }
        obtain(column, row, whole)
            .blit(from_tile->pixels, kTileW, piece.x1 - sc * kTileW, piece.y1 - sr * kTileH, tx, ty, w, h);
      }
    }
  });
  pixman_region32_fini(&boxes);
}

void Surface::draw(const Picture& picture, int x, int y, const Region* clip) {
  if (picture.width() == 0 || picture.height() == 0) return;
  // Added in 64 bits, since x may be close to the limits of an int.
  const long long right = static_cast<long long>(x) + picture.width();
  const long long bottom = static_cast<long long>(y) + picture.height();
  if (right <= 0 || bottom <= 0 || x >= width_ || y >= height_) return;
  const pixman_box32_t target{std::max(x, 0), std::max(y, 0), static_cast<int>(std::min<long long>(right, width_)),
                              static_cast<int>(std::min<long long>(bottom, height_))};
  auto paint = [&](const pixman_box32_t& box) {
    forEachTileBox(box, [&](int column, int row, const pixman_box32_t& part) {
      // A part as large as a tile is wholly overwritten by the blit, so obtain can skip the
      // background.
      const bool whole = part.x2 - part.x1 == kTileW && part.y2 - part.y1 == kTileH;
      // Subtracting x and y gives the position in the picture: drawn at x = -5, the target starts
      // at column 0 and reads from picture column 5.
      obtain(column, row, whole)
          .blit(picture.bits(), picture.width(), part.x1 - x, part.y1 - y, part.x1 - column * kTileW,
                part.y1 - row * kTileH, part.x2 - part.x1, part.y2 - part.y1);
    });
  };
  if (!clip) {
    paint(target);
    return;
  }
  // Copying the same pixels twice changes nothing, so overlapping clip boxes need no normalising.
  // A sprite's clip is a few dozen small boxes, mostly inside one tile, often the tile before.
  pixman_box32_t touched{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Remembers the tile written last, so a row of boxes in the same tile fetches it once.
  int lastIndex = -1;
  Tile* last = nullptr;
  for (const pixman_box32_t& b : clip->boxes()) {
    const pixman_box32_t part = intersect(b, target);
    if (isEmpty(part)) continue;
    const int column = part.x1 / kTileW, row = part.y1 / kTileH;
    if ((part.x2 - 1) / kTileW != column || (part.y2 - 1) / kTileH != row) {
      // A box that crosses a tile border takes the general path, which notes its own damage;
      // touched leaves it out.
      paint(part);
      lastIndex = -1;
      continue;
    }
    // One bounding box stands for all the small ones, so a sprite does not fill the damage list
    // with dozens of entries.
    touched = {std::min(touched.x1, part.x1), std::min(touched.y1, part.y1), std::max(touched.x2, part.x2),
               std::max(touched.y2, part.y2)};
    const int index = row * columns() + column;
    if (index != lastIndex) {
      const bool whole = part.x2 - part.x1 == kTileW && part.y2 - part.y1 == kTileH;
      last = &obtain(column, row, whole);
      lastIndex = index;
    }
    last->blit(picture.bits(), picture.width(), part.x1 - x, part.y1 - y, part.x1 - column * kTileW,
               part.y1 - row * kTileH, part.x2 - part.x1, part.y2 - part.y1);
  }
  // If no clip box met the target, touched still has its reversed edges and addDamage ignores it.
  addDamage(touched);
}

std::uint32_t Surface::pixel(int x, int y) const {
  // Positions outside the surface read as background, and the test keeps tileAt within the grid.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return background_;
  const Tile* tile = tileAt(x / kTileW, y / kTileH);
  return tile ? tile->pixels[(y % kTileH) * kTileW + x % kTileW] : background_;
}

void Surface::read(const RECT& area, std::uint32_t* dst, int stride) const {
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  if (w <= 0 || h <= 0) return;
  // The whole area is filled with background first, so empty cells and places outside the surface
  // need no further step. stride counts pixels, and dst must have room for all h rows.
  for (int y = 0; y < h; ++y)
    std::fill(dst + static_cast<std::ptrdiff_t>(y) * stride, dst + static_cast<std::ptrdiff_t>(y) * stride + w,
              background_);
  const pixman_box32_t inside = intersect({area.left, area.top, area.right, area.bottom}, {0, 0, width_, height_});
  if (isEmpty(inside)) return;
  for (int row = inside.y1 / kTileH; row * kTileH < inside.y2; ++row) {
    for (int column = inside.x1 / kTileW; column * kTileW < inside.x2; ++column) {
      const Tile* tile = tileAt(column, row);
      if (!tile) continue;
      const pixman_box32_t part =
          intersect(inside, {column * kTileW, row * kTileH, (column + 1) * kTileW, (row + 1) * kTileH});
      for (int y = part.y1; y < part.y2; ++y) {
        // The destination is relative to the area asked for: with area.left = -3, surface column 0
        // lands at offset 3 of its row. Only the part inside this tile is copied, one row at a
        // time.
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y - area.top) * stride + (part.x1 - area.left),
                    tile->pixels + (y - row * kTileH) * kTileW + (part.x1 - column * kTileW),
                    static_cast<std::size_t>(part.x2 - part.x1) * 4);
      }
    }
  }
}

}  // namespace platform
