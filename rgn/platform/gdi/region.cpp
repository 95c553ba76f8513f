#include "rgn/platform/gdi/region.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

// Right and bottom edges are exclusive, so a box with equal or reversed edges covers no pixel.
bool validBox(const pixman_box32_t& b) { return b.x1 < b.x2 && b.y1 < b.y2; }

std::span<const pixman_box32_t> boxesOf(const pixman_region32_t* region) {
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region), &count);
  return {boxes, static_cast<std::size_t>(count)};
}

// Keeps translated coordinates inside what pixman's 32-bit boxes can hold.
std::int32_t clampAdd(std::int32_t v, int d) {
  // The sum is taken in 64 bits, where two ints cannot overflow. Two edges pushed past the same
  // limit come out equal, which makes the box empty.
  const long long r = static_cast<long long>(v) + d;
  return static_cast<std::int32_t>(std::clamp<long long>(r, INT_MIN / 2, INT_MAX / 2));
}

// A bit for every pixel of a bounding box, row by row, each row `stride`
// 64-bit words; bit i of a row's word w is the pixel 64 w + i from the left.
struct RowMask {
  pixman_box32_t bounds;
  std::size_t stride;
  std::size_t height;
  std::vector<std::uint64_t>& bits;

  std::uint64_t* row(std::size_t y) { return bits.data() + y * stride; }
  const std::uint64_t* row(std::size_t y) const { return bits.data() + y * stride; }
  bool sameRows(std::size_t a, std::size_t b) const {
    return std::memcmp(row(a), row(b), stride * sizeof(std::uint64_t)) == 0;
  }
};

// The smallest box around all of boxes. An empty box may widen it; it marks nothing.
pixman_box32_t extentsOf(std::span<const pixman_box32_t> boxes) {
  pixman_box32_t e{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& b : boxes) {
    e = {std::min(e.x1, b.x1), std::min(e.y1, b.y1), std::max(e.x2, b.x2), std::max(e.y2, b.y2)};
  }
  return e;
}

// Sets the bits of a non-empty box inside the mask's bounds.
void mark(RowMask& mask, const pixman_box32_t& b) {
  const auto x1 = static_cast<std::size_t>(b.x1 - mask.bounds.x1);
  const auto x2 = static_cast<std::size_t>(b.x2 - mask.bounds.x1);
  const std::size_t first = x1 / 64, last = (x2 - 1) / 64;
  const std::uint64_t head = ~std::uint64_t{0} << (x1 % 64);
  const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (x2 - 1) % 64);
  const auto top = static_cast<std::size_t>(b.y1 - mask.bounds.y1);
  const auto bottom = static_cast<std::size_t>(b.y2 - mask.bounds.y1);
  for (std::size_t y = top; y < bottom; ++y) {
    std::uint64_t* row = mask.row(y);
    if (first == last) {
      row[first] |= head & tail;
      continue;
    }
    row[first] |= head;
    for (std::size_t w = first + 1; w < last; ++w) row[w] = ~std::uint64_t{0};
    row[last] |= tail;
  }
}

// Appends the runs of set bits in a row, left to right, as boxes from y1 to y2.
void appendRuns(const RowMask& mask, const std::uint64_t* row, std::int32_t y1, std::int32_t y2,
                std::vector<pixman_box32_t>& out) {
  const std::int32_t left = mask.bounds.x1;
  auto emit = [&](std::size_t from, std::size_t to) {
    out.push_back({left + static_cast<std::int32_t>(from), y1, left + static_cast<std::int32_t>(to), y2});
  };
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  bool open = false;  // a run carries on from the word before
  std::size_t start = 0;
  for (std::size_t w = 0; w < mask.stride; ++w) {
    std::uint64_t v = row[w];
    const std::size_t base = w * 64;
    if (open) {
      if (v == kAll) continue;
      const int end = std::countr_zero(~v);
      emit(start, base + static_cast<std::size_t>(end));
      open = false;
      v &= kAll << end;
    }
    while (v != 0) {
      const int first = std::countr_zero(v);
      const std::uint64_t after = ~v & (kAll << first);
      if (after == 0) {
        open = true;
        start = base + static_cast<std::size_t>(first);
        break;
      }
      const int end = std::countr_zero(after);
      emit(base + static_cast<std::size_t>(first), base + static_cast<std::size_t>(end));
      v &= kAll << end;
    }
  }
  if (open) emit(start, mask.stride * 64);
}

// Appends the mask's pixels as y-x banded boxes: rows equal to the row above
// extend its band, so no two bands that touch have the same runs.
void appendBands(const RowMask& mask, std::vector<pixman_box32_t>& out) {
  std::size_t bandStart = 0;
  for (std::size_t y = 1; y <= mask.height; ++y) {
    if (y < mask.height && mask.sameRows(y, bandStart)) continue;
    appendRuns(mask, mask.row(bandStart), mask.bounds.y1 + static_cast<std::int32_t>(bandStart),
               mask.bounds.y1 + static_cast<std::int32_t>(y), out);
    bandStart = y;
  }
}

// Makes an uninitialised (or finished) pixman region hold at least two boxes
// by writing its private data, which pixman would otherwise build by sorting
// and merging the same boxes again. Safe because the boxes already are what
// pixman keeps, and what its operations and pixman_region32_selfcheck rely on:
// each box non-empty; y-x banded (sorted by y1, and boxes of a band share y1
// and y2 and lie left to right without overlapping); bands maximal (a band's
// runs end where a pixel is clear, bands that touch differ); extents exactly
// the boxes' bounding box; more than one box (a single box is kept in extents
// alone, with data null). The block is laid out as pixman's (the header, then
// size boxes) and comes from malloc, since pixman frees it with free().
void adoptAsPixmanData(std::span<const pixman_box32_t> banded, pixman_region32_t* out) {
  const std::size_t bytes = sizeof(pixman_region32_data_t) + banded.size() * sizeof(pixman_box32_t);
  auto* data = static_cast<pixman_region32_data_t*>(std::malloc(bytes));
  if (!data) throw std::bad_alloc();
  data->size = static_cast<long>(banded.size());
  data->numRects = static_cast<long>(banded.size());
  std::memcpy(data + 1, banded.data(), banded.size() * sizeof(pixman_box32_t));
  // The bands come top to bottom: only the sides need a look at every box.
  pixman_box32_t extents{INT32_MAX, banded.front().y1, INT32_MIN, banded.back().y2};
  for (const auto& b : banded) extents.x1 = std::min(extents.x1, b.x1), extents.x2 = std::max(extents.x2, b.x2);
  out->extents = extents;
  out->data = data;
}

// Replaces out by the region of y-x banded, coalesced boxes.
void setBanded(std::span<const pixman_box32_t> banded, pixman_region32_t* out) {
  pixman_region32_fini(out);
  if (banded.empty()) {
    pixman_region32_init(out);
  } else if (banded.size() == 1) {
    pixman_region32_init_with_extents(out, banded.data());
  } else {
    adoptAsPixmanData(banded, out);
  }
}

// Normalises many small boxes by marking their pixels row by row in a bit
// mask: rows equal to the row above extend its band. Far cheaper than a
// general sort and merge when the boxes cover a small area. Returns false,
// leaving out alone, when the area is too large for the mask.
bool normaliseByRows(std::span<const pixman_box32_t> boxes, pixman_region32_t* out) {
  constexpr long long kMaxWords = 1 << 14;
  if (boxes.size() < 8) return false;
  const pixman_box32_t bounds = extentsOf(boxes);
  if (!validBox(bounds)) return false;
  const long long words = ((static_cast<long long>(bounds.x2) - bounds.x1) + 63) / 64;
  const long long height = static_cast<long long>(bounds.y2) - bounds.y1;
  if (words * height > kMaxWords) return false;

  thread_local std::vector<std::uint64_t> bits;
  thread_local std::vector<pixman_box32_t> banded;
  RowMask mask{bounds, static_cast<std::size_t>(words), static_cast<std::size_t>(height), bits};
  bits.assign(mask.stride * mask.height, 0);
  for (const auto& b : boxes) {
    if (validBox(b)) mark(mask, b);
  }
  banded.clear();
  appendBands(mask, banded);
  setBanded(banded, out);
  return true;
}

}  // namespace

Region::Region() { pixman_region32_init(&region_); }

// Makes this region gathered and returns room for count boxes, replacing boxes_ rather than
// writing into a vector that others may share. The length stays 0 until finishGathering is called
// with the number really written, which may be smaller.
pixman_box32_t* Region::startGathering(std::size_t count) {
  gathered_ = true;
  length_ = 0;
  if (count <= kInline) {
    boxes_.reset();
    return inline_.data();
  }
  boxes_ = std::make_shared<Boxes>(count);
  return boxes_->data();
}

void Region::finishGathering(std::size_t count) {
  length_ = count;
  // A vector that grows later appends after exactly these boxes.
  if (boxes_) boxes_->resize(count);
}

// Only inline boxes need copying, since a vector is shared or moved through boxes_. Callers must
// have set boxes_, length_ and gathered_ first, because this reads them.
void Region::copyGathered(const Region& other) {
  if (gathered_ && !boxes_) std::copy_n(other.inline_.data(), length_, inline_.data());
}

Region::Region(std::span<const RECT> rects) {
  pixman_region32_init(&region_);
  pixman_box32_t* out = startGathering(rects.size());
  std::size_t count = 0;
  for (const RECT& r : rects) {
    const pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    // Dropping empty boxes here lets empty() and complexity() trust the bare count.
    if (validBox(box)) out[count++] = box;
  }
  finishGathering(count);
}

Region::Region(std::span<const std::byte> packedRects) {
  pixman_region32_init(&region_);
  // A trailing piece shorter than a RECT is ignored.
  const std::size_t total = packedRects.size() / sizeof(RECT);
  pixman_box32_t* out = startGathering(total);
  std::size_t count = 0;
  for (std::size_t i = 0; i < total; ++i) {
    RECT r;
    std::memcpy(&r, packedRects.data() + i * sizeof(RECT), sizeof r);
    const pixman_box32_t box{r.left, r.top, r.right, r.bottom};
    if (validBox(box)) out[count++] = box;
  }
  finishGathering(count);
}

Region::~Region() { pixman_region32_fini(&region_); }

// Copying a gathered region shares its vector, and each region keeps its own length. The pixman
// region is initialised first because pixman_region32_copy needs a valid destination.
Region::Region(const Region& other) : boxes_(other.boxes_), length_(other.length_), gathered_(other.gathered_) {
  pixman_region32_init(&region_);
  copyGathered(other);
  if (!gathered_) pixman_region32_copy(&region_, &other.region_);
}

Region& Region::operator=(const Region& other) {
  if (this == &other) return *this;
  boxes_ = other.boxes_;
  length_ = other.length_;
  gathered_ = other.gathered_;
  copyGathered(other);
  if (gathered_) {
    // A gathered region keeps its pixman side empty, so the old boxes are given back.
    pixman_region32_clear(&region_);
  } else {
    pixman_region32_copy(&region_, &other.region_);
  }
  return *this;
}

Region::Region(Region&& other) noexcept
    : boxes_(std::move(other.boxes_)), length_(other.length_), gathered_(other.gathered_), region_(other.region_) {
  copyGathered(other);
  // The pixman region's storage moves with it; the source starts empty.
  pixman_region32_init(&other.region_);
  other.length_ = 0;
  other.gathered_ = false;
}

Region& Region::operator=(Region&& other) noexcept {
  if (this == &other) return *this;
  // Our own storage is freed before the struct is overwritten; the self-assignment test above
  // keeps that from destroying the source.
  pixman_region32_fini(&region_);
  boxes_ = std::move(other.boxes_);
  length_ = other.length_;
  gathered_ = other.gathered_;
  region_ = other.region_;
  copyGathered(other);
  pixman_region32_init(&other.region_);
  other.length_ = 0;
  other.gathered_ = false;
  return *this;
}

Region Region::fromRect(int left, int top, int right, int bottom) {
  const RECT r{left, top, right, bottom};
  return Region(std::span<const RECT>(&r, 1));
}

std::span<const pixman_box32_t> Region::gathered() const {
  // The length comes from this region, not from the vector, which another region may have
  // extended.
  if (gathered_) return {boxes_ ? boxes_->data() : inline_.data(), length_};
  return boxesOf(&region_);
}

void Region::normalise() const {
  if (!gathered_) return;
  const std::span<const pixman_box32_t> boxes = gathered();
  // On success region_ has already been replaced; on failure it is untouched and pixman does the
  // general merge.
  if (!normaliseByRows(boxes, &region_)) {
    pixman_region32_fini(&region_);
    pixman_region32_init_rects(&region_, boxes.data(), static_cast<int>(boxes.size()));
  }
  // The boxes are dropped last because the span used above points into them.
  boxes_.reset();
  length_ = 0;
  gathered_ = false;
}

void Region::offset(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (!gathered_) {
    const pixman_box32_t& e = *pixman_region32_extents(&region_);
    const auto fits = [](long long v) { return v > INT_MIN / 2 && v < INT_MAX / 2; };
    if (fits(static_cast<long long>(e.x1) + dx) && fits(static_cast<long long>(e.x2) + dx) &&
        fits(static_cast<long long>(e.y1) + dy) && fits(static_cast<long long>(e.y2) + dy)) {
      // Nothing reaches the limits clampAdd keeps to: the boxes move as they are, still banded.
      pixman_region32_translate(&region_, dx, dy);
      return;
    }
    // Translate box by box so that huge offsets saturate instead of wrapping.
    std::vector<pixman_box32_t> moved(boxesOf(&region_).begin(), boxesOf(&region_).end());
    for (auto& b : moved) {
      b = {clampAdd(b.x1, dx), clampAdd(b.y1, dy), clampAdd(b.x2, dx), clampAdd(b.y2, dy)};
    }
    pixman_region32_fini(&region_);
    pixman_region32_init_rects(&region_, moved.data(), static_cast<int>(moved.size()));
    return;
  }
  // Shared storage is copied before it is changed.
  if (boxes_ && (boxes_.use_count() > 1 || boxes_->size() != length_)) {
    const auto shared = boxes_;
    const std::size_t count = length_;
    std::copy_n(shared->data(), count, startGathering(count));
    finishGathering(count);
  }
  pixman_box32_t* boxes = boxes_ ? boxes_->data() : inline_.data();
  // A box pressed flat against a coordinate limit is gone, as it is from a region already read.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length_; ++i) {
    const pixman_box32_t& b = boxes[i];
    const pixman_box32_t m{clampAdd(b.x1, dx), clampAdd(b.y1, dy), clampAdd(b.x2, dx), clampAdd(b.y2, dy)};
    if (validBox(m)) boxes[kept++] = m;
  }
  finishGathering(kept);
}

// Appends b's boxes to a's without merging. Up to kInline boxes are stored inline; beyond that
// they go to a vector, reused from a where possible, so that adding to a growing union costs about
// as much as the boxes added.
void Region::unite(const Region& a, const Region& b) {
  const std::span<const pixman_box32_t> fromA = a.gathered();
  const std::span<const pixman_box32_t> fromB = b.gathered();
  const std::size_t total = fromA.size() + fromB.size();
  if (total <= kInline) {
    // Either side may be this region: gather into a copy first.
    std::array<pixman_box32_t, kInline> both;
    std::copy(fromB.begin(), fromB.end(), std::copy(fromA.begin(), fromA.end(), both.begin()));
    std::copy_n(both.data(), total, startGathering(total));
    finishGathering(total);
    pixman_region32_clear(&region_);
    return;
  }
  std::shared_ptr<Boxes> storage;
  // The sizes match only while a ends where the vector ends. If another union has already appended
  // there, a's boxes are copied to a new vector, since appending would put foreign boxes between
  // a's and b's.
  if (a.gathered_ && a.boxes_ && a.boxes_->size() == a.length_) {
    // Nobody has grown a's storage past a yet: grow it, a keeps its prefix.
    storage = a.boxes_;
  } else {
    storage = std::make_shared<Boxes>();
    // Room for at least 64 boxes saves the first few reallocations of a union that keeps growing.
    storage->reserve(std::max<std::size_t>(total, 4 * kInline));
    storage->assign(fromA.begin(), fromA.end());
  }
  // Inserting may reallocate the vector and leave fromB pointing at freed memory.
  if (b.gathered_ && b.boxes_ == storage) {
    // b's boxes live in the vector that grows: copy them out first.
    const Boxes added(fromB.begin(), fromB.end());
    storage->insert(storage->end(), added.begin(), added.end());
  } else {
    storage->insert(storage->end(), fromB.begin(), fromB.end());
  }
  boxes_ = std::move(storage);
  length_ = boxes_->size();
  gathered_ = true;
  // This comes last because fromA or fromB may point into region_ when this region is also an
  // operand.
  pixman_region32_clear(&region_);
}

void Region::combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_OR) {
    unite(a, b);
    return;
  }
  // The result is built apart because a or b may be this region.
  pixman_region32_t result;
  pixman_region32_init(&result);
  auto* pa = const_cast<pixman_region32_t*>(a.pixman());
  auto* pb = const_cast<pixman_region32_t*>(b.pixman());
  switch (mode) {
    case RGN_AND: pixman_region32_intersect(&result, pa, pb); break;
    case RGN_DIFF: pixman_region32_subtract(&result, pa, pb); break;
    // The pixels in exactly one of the two: a without b, joined with b without a.
    case RGN_XOR: {
      pixman_region32_t ab, ba;
      pixman_region32_init(&ab);
      pixman_region32_init(&ba);
      pixman_region32_subtract(&ab, pa, pb);
      pixman_region32_subtract(&ba, pb, pa);
      pixman_region32_union(&result, &ab, &ba);
      pixman_region32_fini(&ab);
      pixman_region32_fini(&ba);
      break;
    }
    default: pixman_region32_copy(&result, pa); break;  // RGN_COPY
  }
  // Gathered boxes would take precedence over region_, so that state is ended before the result
  // goes in. The struct assignment then takes over result's storage, which is why result is not
  // finalised.
  normalise();
  pixman_region32_fini(&region_);
  region_ = result;
}

bool Region::empty() const {
  if (gathered_) return length_ == 0;
  return !pixman_region32_not_empty(&region_);
}

RECT Region::bounds() const {
  // Overlaps do not change the bounds, so gathered boxes answer without being normalised.
  if (gathered_) {
    if (length_ == 0) return {0, 0, 0, 0};
    RECT r{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& b : gathered()) {
      r = {std::min(r.left, b.x1), std::min(r.top, b.y1), std::max(r.right, b.x2), std::max(r.bottom, b.y2)};
    }
    return r;
  }
  if (empty()) return {0, 0, 0, 0};
  const pixman_box32_t* e = pixman_region32_extents(&region_);
  return {e->x1, e->y1, e->x2, e->y2};
}

bool Region::contains(int x, int y) const {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(pixman()), x, y, nullptr);
}

std::vector<RECT> Region::rects() const {
  std::vector<RECT> out;
  for (const auto& b : boxesOf(pixman())) out.push_back({b.x1, b.y1, b.x2, b.y2});
  return out;
}

long long Region::area() const {
  long long total = 0;
  // The normalised boxes are disjoint, so each pixel counts once: two 10 x 10 boxes overlapping by
  // half give 150, not 200.
  for (const auto& b : boxesOf(pixman())) {
    total += static_cast<long long>(b.x2 - b.x1) * (b.y2 - b.y1);
  }
  return total;
}

int Region::complexity() const {
  // Gathered boxes are counted as they stand, so two boxes that together form one rectangle count
  // as complex until a read merges them.
  const std::size_t count = gathered_ ? length_ : boxesOf(&region_).size();
  return count == 0 ? NULLREGION : count == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool Region::operator==(const Region& other) const {
  // Equal sets of pixels have the same normalised boxes, so pixman can compare box by box.
  // normaliseByRows must therefore produce the same form as pixman's own merge.
  return pixman_region32_equal(const_cast<pixman_region32_t*>(pixman()),
                               const_cast<pixman_region32_t*>(other.pixman()));
}

const pixman_region32_t* Region::pixman() const {
  normalise();
  return &region_;
}

}  // namespace platform
