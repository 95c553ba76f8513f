// A set of pixels as rectangles, over pixman.
//
// Unions are gathered lazily: a union only appends rectangles, possibly
// overlapping, and the region is normalised the first time it is read. A
// frame built from a hundred sprites then costs one normalisation instead of
// a hundred merges into a growing region. A region of a few boxes keeps them
// inline, so a sprite's region costs no allocation.
#pragma once

#include <pixman.h>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "rgn/platform/gdi/wintypes.h"

namespace platform {

class Region {
 public:
  Region();
  explicit Region(std::span<const RECT> rects);
  // Rectangles as the platform packs them, read without assuming alignment.
  explicit Region(std::span<const std::byte> packedRects);
  ~Region();
  Region(const Region& other);
  Region& operator=(const Region& other);
  Region(Region&& other) noexcept;
  Region& operator=(Region&& other) noexcept;

  static Region fromRect(int left, int top, int right, int bottom);

  void offset(int dx, int dy);
  // this = a | b; either may be this region.
  void unite(const Region& a, const Region& b);
  // this = a op b for the modes that are not a plain union.
  void combine(const Region& a, const Region& b, int mode);

  bool empty() const;
  RECT bounds() const;
  bool contains(int x, int y) const;
  std::vector<RECT> rects() const;
  long long area() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION, without normalising a gathered union.
  int complexity() const;
  bool operator==(const Region& other) const;

  // Boxes whose union is the region, possibly overlapping: for operations
  // that may touch a pixel twice.
  std::span<const pixman_box32_t> boxes() const { return gathered(); }

  // The normalised pixman region (y-x banded, disjoint).
  const pixman_region32_t* pixman() const;

 private:
  using Boxes = std::vector<pixman_box32_t>;
  // Enough for the small sprites, whose regions come and go by the hundred.
  static constexpr std::size_t kInline = 16;

  void normalise() const;
  std::span<const pixman_box32_t> gathered() const;
  // Gathered storage for count boxes, inline when they fit.
  pixman_box32_t* startGathering(std::size_t count);
  void finishGathering(std::size_t count);
  void copyGathered(const Region& other);

  // While gathered_ is set, the region is the union of the first length_
  // boxes of *boxes_, or of inline_ when boxes_ is empty; several regions may
  // share one growing vector.
  mutable std::shared_ptr<Boxes> boxes_;
  mutable std::size_t length_ = 0;
  mutable bool gathered_ = false;
  mutable pixman_region32_t region_;
  std::array<pixman_box32_t, kInline> inline_;
};

}  // namespace platform
