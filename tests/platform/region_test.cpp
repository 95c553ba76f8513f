/*
 * Tests regions at two levels. The first half goes through the GDI calls with handles: which data
 * is accepted, how unions and moves behave, and what dead or wrong handles do, with a live count
 * to show that nothing is left over. The second half uses platform::Region directly and compares
 * it with pixman or with listed boxes. A Region can hold boxes that are still pending until
 * something such as pixman() reads them, so several tests build the same value by both routes and
 * demand equal results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/objects.h"
#include "tests/support/headless.h"

using platform::ObjectKind;

namespace {

// Mirrors the RGNDATA layout, rectangles directly behind the 32-byte header, so its address can be
// passed as one.
struct Block {
  RGNDATAHEADER rdh{};
  RECT rects[8]{};
};

// Takes at most eight rectangles, the room in Block. The header's bounding box stays zero, so a
// region made from this has to find its box from the rectangles.
Block blockOf(std::initializer_list<RECT> rects) {
  Block b;
  b.rdh.dwSize = 32;
  b.rdh.iType = RDH_RECTANGLES;
  b.rdh.nCount = static_cast<DWORD>(rects.size());
  b.rdh.nRgnSize = 16 * b.rdh.nCount;
  int i = 0;
  for (const RECT& r : rects) b.rects[i++] = r;
  return b;
}

// Passes exactly the byte count the rectangles need. The caller owns the handle.
HRGN make(const Block& b) {
  return ExtCreateRegion(nullptr, 32 + 16 * b.rdh.nCount, reinterpret_cast<const RGNDATA*>(&b));
}

HRGN makeRect(int l, int t, int r, int b) { return make(blockOf({{l, t, r, b}})); }

// The lookup is used unchecked, so h must be a live region. The reference points into the object
// and ends with its handle.
const platform::Region& regionOf(HRGN h) {
  return platform::sys().handles().get<platform::RegionObject>(h, ObjectKind::Region)->region;
}

class RegionTest : public ::testing::Test {
 protected:
  int liveRegions() const { return h.system.handles().liveCount(ObjectKind::Region); }
  testing_support::Headless h;
};

TEST_F(RegionTest, RefusesWhatIsNotRegionData) {
  // Two rectangles, 16 + 1 = 17 pixels, in 32 + 2 * 16 = 64 bytes. The cases derived from it spoil
  // one header field or the byte count, so a refusal has a single cause.
  const Block valid = blockOf({{0, 0, 4, 4}, {5, 0, 6, 1}});
  struct Case {
    const char* name;
    Block block;
    DWORD count;
  };
  std::vector<Case> cases;
  cases.push_back({"a block of zeros", Block{}, 0});
  cases.push_back({"zeros with a full byte count", Block{}, sizeof(Block)});
  Block size31 = valid;
  size31.rdh.dwSize = 31;
  cases.push_back({"header size 31", size31, 64});
  Block size33 = valid;
  size33.rdh.dwSize = 33;
  cases.push_back({"header size 33", size33, 64});
  Block type0 = valid;
  type0.rdh.iType = 0;
  cases.push_back({"type 0", type0, 64});
  Block type2 = valid;
  type2.rdh.iType = 2;
  cases.push_back({"type 2", type2, 64});
  cases.push_back({"byte count one rectangle short", valid, 32 + 16 * 2 - 1});
  cases.push_back({"byte count below the header", valid, 31});
  Block huge = valid;
  // Worked in 32 bits, 32 + 16 * 0xffffffff wraps round to 16, which would fit in the 64 bytes
  // given; the size check has to see past that.
  huge.rdh.nCount = 0xffffffffu;
  cases.push_back({"a count that overflows", huge, 64});
  for (const Case& c : cases) {
    EXPECT_EQ(ExtCreateRegion(nullptr, c.count, reinterpret_cast<const RGNDATA*>(&c.block)), 0) << c.name;
  }
  EXPECT_EQ(ExtCreateRegion(nullptr, 64, nullptr), 0);
  const XFORM scaled{2, 0, 0, 2, 0, 0};
  EXPECT_EQ(ExtCreateRegion(&scaled, 64, reinterpret_cast<const RGNDATA*>(&valid)), 0);
  EXPECT_EQ(liveRegions(), 0);

  const XFORM identity{1, 0, 0, 1, 0, 0};
  const HRGN r = ExtCreateRegion(&identity, 64, reinterpret_cast<const RGNDATA*>(&valid));
  ASSERT_NE(r, 0);
  EXPECT_EQ(regionOf(r).area(), 17);
  EXPECT_EQ(liveRegions(), 1);
}

TEST_F(RegionTest, BoxOfAnEmptyRegionIsZeros) {
  // No rectangles is valid data: the handle is real and its box reports NULLREGION, while ERROR is
  // kept for a handle that names no region.
  const HRGN empty = make(blockOf({}));
  ASSERT_NE(empty, 0);
  RECT box{0, 0, 0, 0};
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
  EXPECT_EQ(GetRgnBox(12345, &box), ERROR);
  EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
}

// Random rectangles OR-ed one by one, the way a frame is built, must give
// exactly the pixels of the rectangles, as disjoint bands with the right box.
TEST_F(RegionTest, UnionOfRandomRectanglesIsTheirPixels) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    std::set<std::pair<int, int>> pixels;
    HRGN frame = 0;
    const int n = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) {
      const int l = static_cast<int>(rng() % 60) - 10, t = static_cast<int>(rng() % 60) - 10;
      // Widths and heights run from 0 to 11, so some rectangles can be empty and add no pixel to
      // the set.
      const int r = l + static_cast<int>(rng() % 12), b = t + static_cast<int>(rng() % 12);
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) pixels.insert({x, y});
      HRGN next = makeRect(0, 0, r - l, b - t);
      OffsetRgn(next, l, t);
      // The union goes into next, which is also a source, and the old frame is deleted after it
      // has been read. One region is thus alive between steps.
      if (frame) {
        CombineRgn(next, frame, next, RGN_OR);
        DeleteObject(frame);
      }
      frame = next;
    }
    const platform::Region& region = regionOf(frame);
    EXPECT_EQ(region.area(), static_cast<long long>(pixels.size()));
    const std::vector<RECT> rects = region.rects();
    long long area = 0;
    RECT bound{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (std::size_t i = 0; i < rects.size(); ++i) {
      area += static_cast<long long>(rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        // Edges are half-open, so rectangles that merely touch do not count as overlapping.
        const bool overlap = rects[i].left < rects[j].right && rects[j].left < rects[i].right &&
                             rects[i].top < rects[j].bottom && rects[j].top < rects[i].bottom;
        EXPECT_FALSE(overlap);
      }
      bound = {std::min(bound.left, rects[i].left), std::min(bound.top, rects[i].top),
               std::max(bound.right, rects[i].right), std::max(bound.bottom, rects[i].bottom)};
    }
    EXPECT_EQ(area, static_cast<long long>(pixels.size()));
    // The largest coordinate a pixel can have is 49 + 11 - 1 = 59 and the smallest -10, so the
    // scan also passes over a margin that must be empty.
    for (int y = -12; y < 75; ++y)
      for (int x = -12; x < 75; ++x) ASSERT_EQ(region.contains(x, y), pixels.count({x, y}) == 1) << x << "," << y;
    RECT box{0, 0, 0, 0};
    GetRgnBox(frame, &box);
    if (!pixels.empty()) {
      EXPECT_EQ(box.left, bound.left);
      EXPECT_EQ(box.top, bound.top);
      EXPECT_EQ(box.right, bound.right);
      EXPECT_EQ(box.bottom, bound.bottom);
    }
    DeleteObject(frame);
    EXPECT_EQ(liveRegions(), 0);
  }
}

// n separate 2 x 2 squares from x0 on, 3 px apart.
HRGN squares(int x0, int n) {
  // The gap of one pixel keeps neighbours from merging, so the result has n boxes and an area of 4
  // * n.
  HRGN all = makeRect(0, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    const HRGN one = makeRect(x0 + 3 * i, 0, x0 + 3 * i + 2, 2);
    CombineRgn(all, all, one, RGN_OR);
    DeleteObject(one);
  }
  return all;
}

// Unions share storage internally, small ones inline and large ones in a
// growing vector; each region must still keep its own value.
TEST_F(RegionTest, RegionsBuiltFromOneAnotherStayIndependent) {
  for (const int n : {1, 5, 20, 40}) {
    SCOPED_TRACE(n);
    // The groups start 1000 apart and 40 squares reach only to 3 * 39 + 2 = 119, so they never
    // overlap and their areas simply add up.
    const HRGN a = squares(0, n);
    const HRGN b = squares(1000, n);
    const HRGN c = squares(2000, n);
    const HRGN ab = makeRect(0, 0, 0, 0);
    const HRGN ac = makeRect(0, 0, 0, 0);
    CombineRgn(ab, a, b, RGN_OR);
    OffsetRgn(ab, 0, 5);
    EXPECT_FALSE(regionOf(a).contains(0, 5));
    CombineRgn(ac, a, c, RGN_OR);
    CombineRgn(a, a, a, RGN_OR);
    EXPECT_EQ(regionOf(a).area(), 4 * n);
    EXPECT_TRUE(regionOf(ab).contains(1000, 5));
    EXPECT_TRUE(regionOf(ab).contains(0, 5));
    EXPECT_FALSE(regionOf(ab).contains(2000, 0));
    EXPECT_TRUE(regionOf(ac).contains(2000, 0));
    EXPECT_TRUE(regionOf(ac).contains(0, 0));
    EXPECT_FALSE(regionOf(ac).contains(1000, 0));
    EXPECT_EQ(regionOf(ac).area(), 8 * n);
    // Growing one region after another took its prefix leaves the other alone.
    CombineRgn(ac, ac, b, RGN_OR);
    EXPECT_EQ(regionOf(ac).area(), 12 * n);
    EXPECT_EQ(regionOf(a).area(), 4 * n);
    EXPECT_EQ(regionOf(ab).area(), 8 * n);
    for (HRGN r : {a, b, c, ab, ac}) DeleteObject(r);
    EXPECT_EQ(liveRegions(), 0);
  }
}

TEST_F(RegionTest, DeadAndWrongKindHandlesFailAndChangeNothing) {
  const HRGN r = makeRect(0, 0, 3, 3);
  const LOGBRUSH solid{BS_SOLID, RGB(1, 2, 3), 0};
  const HBRUSH brush = CreateBrushIndirect(&solid);
  // The wrong handle comes first as a source, then as the destination, and then the mode is
  // unknown; r must still have its 3 * 3 = 9 pixels.
  EXPECT_EQ(CombineRgn(r, r, brush, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(brush, r, r, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(r, r, r, 99), ERROR);
  EXPECT_EQ(OffsetRgn(brush, 1, 1), ERROR);
  EXPECT_EQ(regionOf(r).area(), 9);

  EXPECT_EQ(DeleteObject(r), TRUE);
  EXPECT_EQ(DeleteObject(r), FALSE);  // twice is harmless
  EXPECT_EQ(OffsetRgn(r, 1, 1), ERROR);
  EXPECT_EQ(DeleteObject(0), FALSE);
  EXPECT_EQ(DeleteObject(-5), FALSE);
  const HRGN reused = makeRect(0, 0, 1, 1);
  EXPECT_NE(reused, r) << "a freed slot comes back under a new handle";
  // The stale handle must not reach the region that now sits in its old slot.
  EXPECT_EQ(OffsetRgn(r, 1, 1), ERROR);
  EXPECT_EQ(DeleteObject(brush), TRUE);
  EXPECT_EQ(DeleteObject(reused), TRUE);
  EXPECT_EQ(liveRegions(), 0);
  EXPECT_EQ(h.system.handles().liveCount(ObjectKind::Brush), 0);
}

TEST_F(RegionTest, OnlySolidBrushesAreMade) {
  const LOGBRUSH hatched{2, RGB(1, 2, 3), 0};
  EXPECT_EQ(CreateBrushIndirect(&hatched), 0);
  EXPECT_EQ(CreateBrushIndirect(nullptr), 0);
}

}  // namespace

// Whatever way a union is normalised, it must be the region pixman itself
// builds from the same boxes, box for box.
TEST(RegionNormalising, GivesPixmansOwnBoxes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const int n = 1 + static_cast<int>(rng() % 300);
    const int spread = round % 4 == 0 ? 5000 : 120;  // now and then too wide for a mask
    std::vector<RECT> rects;
    for (int i = 0; i < n; ++i) {
      const int l = static_cast<int>(rng() % spread) - 20, t = static_cast<int>(rng() % 90) - 20;
      rects.push_back({l, t, l + static_cast<int>(rng() % 70), t + static_cast<int>(rng() % 9)});
    }
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(rects.size());
    for (const RECT& r : rects) boxes.push_back({r.left, r.top, r.right, r.bottom});
    pixman_region32_t expected;
    pixman_region32_init_rects(&expected, boxes.data(), static_cast<int>(boxes.size()));
    const platform::Region whole{std::span<const RECT>(rects)};
    // The same boxes in two parts, the first read before the second is added.
    const std::size_t half = rects.size() / 2;
    platform::Region pieced{std::span<const RECT>(rects).first(half)};
    // The two moves cancel out. The read between them leaves the first half settled, so the union
    // below mixes read and pending boxes.
    pieced.offset(7, -3);
    pieced.pixman();
    pieced.offset(-7, 3);
    pieced.unite(pieced, platform::Region{std::span<const RECT>(rects).subspan(half)});
    for (const platform::Region* region : std::initializer_list<const platform::Region*>{&whole, &pieced}) {
      auto* got = const_cast<pixman_region32_t*>(region->pixman());
      ASSERT_TRUE(pixman_region32_selfcheck(got)) << round;
      ASSERT_TRUE(pixman_region32_equal(got, &expected)) << round;
      const pixman_box32_t* a = pixman_region32_extents(got);
      const pixman_box32_t* b = pixman_region32_extents(&expected);
      ASSERT_EQ(std::tie(a->x1, a->y1, a->x2, a->y2), std::tie(b->x1, b->y1, b->x2, b->y2)) << round;
      // Operations on the result work as on pixman's own.
      pixman_region32_t moved;
      pixman_region32_init(&moved);
      pixman_region32_union_rect(&moved, got, 3, 3, 10, 10);
      EXPECT_TRUE(pixman_region32_selfcheck(&moved));
      pixman_region32_fini(&moved);
    }
    pixman_region32_fini(&expected);
  }
}

namespace {

using Boxes = std::vector<std::tuple<int, int, int, int>>;

// The order of the boxes is kept, top band first and left to right within it, so comparing two
// lists checks order as well.
Boxes boxesOf(const platform::Region& region) {
  Boxes out;
  for (const RECT& r : region.rects()) out.emplace_back(r.left, r.top, r.right, r.bottom);
  return out;
}

// The span looks into the initialiser list, which ends with the calling expression, so the Region
// must have its own copy of the rectangles by then.
platform::Region regionOf(std::initializer_list<RECT> rects) {
  return platform::Region{std::span<const RECT>(rects.begin(), rects.size())};
}

}  // namespace

// Overlapping, touching and repeated boxes come out as pixman's disjoint
// bands, whether they were added at once or to a region already read.
TEST(RegionUnion, OverlappingBoxesBecomeDisjointBands) {
  struct Case {
    const char* name;
    std::vector<RECT> in;
    Boxes out;
  };
  // A new band starts where the covered columns change, and equal bands one above the other join.
  // The cross has columns 4-8, 0-12 and 4-8 for rows 0-4, 4-8 and 8-12, so three boxes. A box with
  // right <= left counts as empty, like {5, 5, 4, 6}.
  const Case cases[] = {
      {"one inside another", {{0, 0, 10, 10}, {2, 2, 5, 5}}, {{0, 0, 10, 10}}},
      {"the same box three times", {{1, 1, 4, 4}, {1, 1, 4, 4}, {1, 1, 4, 4}}, {{1, 1, 4, 4}}},
      {"side by side", {{0, 0, 5, 5}, {5, 0, 9, 5}}, {{0, 0, 9, 5}}},
      {"one on another", {{0, 0, 5, 5}, {0, 5, 5, 8}}, {{0, 0, 5, 8}}},
      {"a cross", {{0, 4, 12, 8}, {4, 0, 8, 12}}, {{4, 0, 8, 4}, {0, 4, 12, 8}, {4, 8, 8, 12}}},
      {"two squares overlapping at a corner", {{0, 0, 4, 4}, {2, 2, 6, 6}}, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {"apart in one band", {{10, 0, 12, 2}, {0, 0, 2, 2}}, {{0, 0, 2, 2}, {10, 0, 12, 2}}},
      {"empty boxes among them", {{3, 3, 3, 9}, {0, 0, 2, 2}, {5, 5, 4, 6}}, {{0, 0, 2, 2}}},
      {"nothing but empty boxes", {{3, 3, 3, 9}, {5, 5, 4, 6}}, {}},
  };
  for (const Case& c : cases) {
    const std::span<const RECT> in(c.in);
    EXPECT_EQ(boxesOf(platform::Region{in}), c.out) << c.name;
    // Every case has a first box to split off; in the last two it is an empty one, so the union
    // starts from nothing.
    platform::Region later{in.first(1)};
    later.pixman();
    later.unite(later, platform::Region{in.subspan(1)});
    EXPECT_EQ(boxesOf(later), c.out) << c.name << ", added to a region already read";
  }
}

// A copy shares nothing with its source: changing either leaves the other alone.
TEST(RegionValue, CopiesAndMovesAreIndependent) {
  platform::Region source = regionOf({{0, 0, 4, 4}});
  source.pixman();
  source.unite(source, regionOf({{10, 0, 12, 2}}));  // read boxes and pending ones
  // Read from a temporary copy, so source itself still has its pending box when it is copied
  // below.
  const Boxes before = boxesOf(platform::Region(source));

  platform::Region copy(source);
  platform::Region assigned = regionOf({{50, 50, 60, 60}});
  assigned = source;
  source.offset(100, 0);
  source.unite(source, regionOf({{0, 20, 1, 21}}));
  EXPECT_EQ(boxesOf(copy), before);
  EXPECT_EQ(boxesOf(assigned), before);

  copy.offset(0, 30);
  assigned.unite(assigned, regionOf({{-5, -5, -1, -1}}));
  // The box at x = 10 is only 2 high, so the 4 x 4 square splits at y = 2 and gives two boxes;
  // neither the move of copy nor the addition to assigned shows here.
  EXPECT_EQ(boxesOf(source), (Boxes{{100, 0, 104, 2}, {110, 0, 112, 2}, {100, 2, 104, 4}, {0, 20, 1, 21}}));

  platform::Region moved(std::move(copy));
  EXPECT_EQ(boxesOf(moved), (Boxes{{0, 30, 4, 32}, {10, 30, 12, 32}, {0, 32, 4, 34}}));
}

// Moving a region as far as it goes saturates its edges the same way whether
// its boxes were read already or are still pending.
TEST(RegionValue, OffsetsSaturateAlikeReadOrPending) {
  struct Case {
    const char* name;
    int dx, dy;
  } cases[] = {{"a small step", 3, -2},
               {"to the right edge", INT_MAX, 0},
               {"to the top edge", 0, INT_MIN},
               {"just short of the edge", INT_MAX / 2 - 5, 0},
               {"past the left edge", INT_MIN / 2 + 3, 7}};
  // Moved by INT_MAX, a right edge of 10 cannot be represented while one of -2 can, so one move
  // clamps some edges and leaves others exact.
  const std::vector<RECT> rects{{0, 0, 10, 4}, {2, 4, 6, 9}, {-8, 1, -2, 3}};
  for (const Case& c : cases) {
    platform::Region pending{std::span<const RECT>(rects)};
    platform::Region read{std::span<const RECT>(rects)};
    // The only difference between the two: this one has been read before the move, pending has
    // not.
    read.pixman();
    pending.offset(c.dx, c.dy);
    read.offset(c.dx, c.dy);
    EXPECT_EQ(pending.empty(), read.empty()) << c.name;
    const RECT a = pending.bounds(), b = read.bounds();
    EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom), std::tie(b.left, b.top, b.right, b.bottom)) << c.name;
    EXPECT_EQ(boxesOf(pending), boxesOf(read)) << c.name;
    EXPECT_EQ(pending.area(), read.area()) << c.name;
  }
}
