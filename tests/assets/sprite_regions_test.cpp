// The generated region lists against the pictures they come from.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "tests/assets/sprite_testing.h"

namespace {

using namespace sprite_testing;

// Runs each check once per sprite. The decoded picture is the reference, and block is what the
// sprite's procedure wrote into a zeroed RGNBlock.
class SpriteRegion : public testing::TestWithParam<int> {
 protected:
  const Bitmap picture = spritePicture(GetParam());
  const RGNBlock block = filledBlock(GetParam());

  // Only the first nCount entries of Buffer belong to the list.
  std::vector<RECT> rects() const { return {block.Buffer, block.Buffer + block.rdh.nCount}; }
};

TEST_P(SpriteRegion, HeaderDescribesTheList) {
  EXPECT_EQ(block.rdh.dwSize, 32u);
  EXPECT_EQ(block.rdh.iType, RDH_RECTANGLES);
  ASSERT_GE(block.rdh.nCount, 1u);
  // This has to stop the test on failure, because a larger nCount would make the list run past the
  // buffer.
  ASSERT_LE(block.rdh.nCount, static_cast<DWORD>(RGNBlockRects));
  EXPECT_EQ(block.rdh.nRgnSize, 16 * block.rdh.nCount);

  // The box starts inside out, so the first opaque pixel sets all four sides. Right and bottom are
  // exclusive, hence the + 1: a lone pixel at (2, 1) gives {2, 1, 3, 2}.
  RECT box{picture.width, picture.height, 0, 0};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (opaque(picture, x, y))
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  const RECT& bound = block.rdh.rcBound;
  // Compared as vectors so that a failure prints both sets of numbers.
  EXPECT_EQ(std::vector<LONG>({bound.left, bound.top, bound.right, bound.bottom}),
            std::vector<LONG>({box.left, box.top, box.right, box.bottom}));
}

TEST_P(SpriteRegion, RectanglesCoverExactlyTheOpaquePixelsOnce) {
  // Counts how many rectangles cover each pixel. A gap leaves 0 and an overlap gives 2, so both
  // differ from the expected 1.
  std::vector<int> cover(static_cast<std::size_t>(picture.width * picture.height));
  for (const RECT& r : rects()) {
    // Must hold before the loops below, which use the coordinates as indices into cover. It also
    // rules out empty rectangles, which would cover nothing and go unnoticed.
    ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= picture.width && r.bottom <= picture.height &&
                r.left < r.right && r.top < r.bottom)
        << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) ++cover[static_cast<std::size_t>(y * picture.width + x)];
  }
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      ASSERT_EQ(cover[static_cast<std::size_t>(y * picture.width + x)], opaque(picture, x, y) ? 1 : 0)
          << "pixel " << x << "," << y;
}

// Together with the exact cover above, these properties leave one list only:
// the band rule's.
TEST_P(SpriteRegion, ListIsTheBandRule) {
  const std::vector<RECT> list = rects();
  // Every rectangle is a maximal run in each of its rows.
  for (const RECT& r : list)
    for (LONG y = r.top; y < r.bottom; ++y) {
      // opaque() answers false outside the picture, so a run that touches the left or right edge
      // needs no special case here.
      EXPECT_FALSE(opaque(picture, r.left - 1, y)) << "run extends left of " << r.left << " in row " << y;
      EXPECT_FALSE(opaque(picture, r.right, y)) << "run extends right of " << r.right << " in row " << y;
    }
  // Bands come top to bottom, each the rectangles sharing one top and bottom, left to right.
  std::vector<std::vector<RECT>> bands;
  for (const RECT& r : list) {
    // A change of top opens a new band. Rectangles with the same top must be neighbours in the
    // list, or the later one fails the order check below.
    if (bands.empty() || r.top != bands.back().front().top) {
      if (!bands.empty()) {
        // Equality is allowed: bands may touch, and white rows may lie between them.
        ASSERT_GE(r.top, bands.back().front().bottom) << "bands overlap or go upward";
      }
      bands.push_back({});
    } else {
      ASSERT_EQ(r.bottom, bands.back().front().bottom) << "one band, two heights";
      ASSERT_GT(r.left, bands.back().back().left) << "runs out of order in row " << r.top;
    }
    bands.back().push_back(r);
  }
  // Touching bands differ in their runs, or they would be one band.
  for (std::size_t i = 1; i < bands.size(); ++i) {
    const std::vector<RECT>&above = bands[i - 1], &below = bands[i];
    // Across a gap of white rows the same runs may repeat, since a band cannot span rows without
    // them.
    if (above.front().bottom != below.front().top) continue;
    // The sizes are compared first because std::equal takes its length from the first range alone
    // and would read past a shorter second one.
    const bool sameRuns = above.size() == below.size() &&
                          std::equal(above.begin(), above.end(), below.begin(), [](const RECT& a, const RECT& b) {
                            return a.left == b.left && a.right == b.right;
                          });
    EXPECT_FALSE(sameRuns) << "rows " << above.front().top << " and " << below.front().top << " should be one band";
  }
}

TEST_P(SpriteRegion, FillingTouchesNothingBehindTheList) {
  // Two patterns are needed: a stray byte that happens to equal one of them still differs from the
  // other.
  for (const unsigned char before : {std::uint8_t{0x00}, std::uint8_t{0xA5}}) {
    RGNBlock b;
    // The header is filled with the pattern too, so a field that the procedure left unset would
    // show up in the final comparison with block.
    std::memset(&b, before, sizeof b);
    SetRGNData[GetParam()](b);
    // The range runs from just behind the last used rectangle to the end of the block. It is
    // empty, and passes, when the list leaves no room.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&b.Buffer[b.rdh.nCount]);
    const auto* end = reinterpret_cast<const unsigned char*>(&b + 1);
    EXPECT_TRUE(std::all_of(bytes, end, [&](unsigned char c) { return c == before; }))
        << "bytes behind the list changed from " << int(before);
    EXPECT_EQ(std::memcmp(&b, &block, sizeof(RGNDATAHEADER) + 16 * b.rdh.nCount), 0) << "not the same list";
  }
}

// The upper bound of Range is exclusive, so the sprites run from 0 to RGNSpriteCount - 1.
INSTANTIATE_TEST_SUITE_P(All, SpriteRegion, testing::Range(0, RGNSpriteCount), spriteName);

TEST(SetRGNData, HoldsTheProceduresInSpriteOrder) {
  void (*const expected[])(RGNBlock&) = {SetRGNData00, SetRGNData01, SetRGNData02, SetRGNData03, SetRGNData04,
                                         SetRGNData05, SetRGNData06, SetRGNData07, SetRGNData08, SetRGNData09,
                                         SetRGNData10, SetRGNData11, SetRGNData12, SetRGNData13, SetRGNData14,
                                         SetRGNData15, SetRGNData16};
  // The loop indexes expected up to RGNSpriteCount, so the list above must have an entry for each
  // sprite.
  for (int n = 0; n < RGNSpriteCount; ++n) EXPECT_EQ(SetRGNData[n], expected[n]) << "slot " << n;
}

// The three sprites whose pixels are fixed have fixed lists.
struct Known {
  int sprite;
  std::vector<std::vector<LONG>> rects;
};

void PrintTo(const Known& k, std::ostream* os) { *os << "sprite " << k.sprite; }

// Builds a diamond centred on x = 13. It widens by one pixel on each side per row, from {12, 1,
// 14, 2} to {5, 8, 21, 9}. Rows 9 and 10 are equally wide and share one rectangle. It then narrows
// from {5, 11, 21, 12} to {12, 18, 14, 19}.
std::vector<std::vector<LONG>> targetList() {
  std::vector<std::vector<LONG>> list;
  for (LONG row = 1; row <= 8; ++row) list.push_back({13 - row, row, 13 + row, row + 1});
  list.push_back({4, 9, 22, 11});
  for (LONG row = 11; row <= 18; ++row) list.push_back({row - 6, row, 32 - row, row + 1});
  return list;
}

class KnownList : public testing::TestWithParam<Known> {};

// The comparison covers order as well as content, so the same rectangles in another sequence would
// fail.
TEST_P(KnownList, IsExactlyTheGivenOne) {
  const RGNBlock block = filledBlock(GetParam().sprite);
  std::vector<std::vector<LONG>> got;
  for (DWORD i = 0; i < block.rdh.nCount; ++i) {
    const RECT& r = block.Buffer[i];
    got.push_back({r.left, r.top, r.right, r.bottom});
  }
  EXPECT_EQ(got, GetParam().rects);
}

INSTANTIATE_TEST_SUITE_P(
    Fixed, KnownList,
    testing::Values(
        Known{0, {{2, 1, 11, 2}, {1, 2, 12, 11}, {2, 11, 11, 12}}},
        Known{15, {{3, 1, 5, 12}, {2, 12, 6, 13}, {1, 13, 7, 15}, {1, 15, 2, 16}, {3, 15, 5, 16}, {6, 15, 7, 16}}},
        Known{12, targetList()}),
    [](const auto& test) { return "Sprite" + std::to_string(test.param.sprite); });

TEST(SpritePictureBytes, IsEmptyOutsideTheSpriteNumbers) {
  // Tries the numbers directly below and above the valid range, and one far beyond it.
  for (int n : {-1, RGNSpriteCount, 10000}) EXPECT_TRUE(SpritePictureBytes(n).empty()) << n;
}

TEST(ProgramIconPng, IsA32By32PngWithAlpha) {
  const std::span<const std::uint8_t> png = ProgramIconPng();
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the unchecked reads below
  // stay inside the data.
  ASSERT_GT(png.size(), 33u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), png.begin()));
  // PNG numbers are big-endian. The IHDR data starts at byte 16, after the signature and the
  // chunk's length and type.
  auto be32 = [&](std::size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  EXPECT_EQ(be32(16), 32);  // IHDR width
  EXPECT_EQ(be32(20), 32);  // IHDR height
  EXPECT_EQ(png[25], 6);    // colour type: RGB with alpha
}

}  // namespace
