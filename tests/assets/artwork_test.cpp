// The artwork against the measures the game depends on.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/assets/bmp_samples.h"
#include "tests/assets/sprite_testing.h"

namespace {

using namespace sprite_testing;

constexpr std::uint32_t Black = 0x000000, Red = 0xFF0000, DarkRed = 0x800000, Face = 0xFFC7AC, Olive = 0x808000,
                        Yellow = 0xFFFF00, Grey = 0x808080;

// What one sprite must look like. The colours are compared as a whole set, so a listed colour that
// the picture lacks fails just as an extra one does.
struct Measure {
  int sprite;
  int width, height;
  std::set<std::uint32_t> colours;  // besides white
};

void PrintTo(const Measure& m, std::ostream* os) { *os << "sprite " << m.sprite; }

const Measure measures[] = {
    {0, 14, 16, {Red, DarkRed}}, {1, 51, 30, {Black}},
    {2, 51, 30, {Black}},        {3, 51, 30, {Black}},
    {4, 51, 30, {Black}},        {5, 51, 30, {Black}},
    {6, 51, 30, {Black}},        {7, 51, 30, {Black}},
    {8, 51, 30, {Black}},        {9, 51, 30, {Black}},
    {10, 51, 30, {Black}},       {11, 51, 30, {Black}},
    {12, 26, 20, {Black, Face}}, {13, 26, 20, {Black, Face}},
    {14, 26, 20, {Black, Face}}, {15, 8, 18, {Olive, Yellow, Grey}},
    {16, 51, 25, {Black}},
};

class Artwork : public testing::TestWithParam<Measure> {};

// Checks the raw bytes of the file, header field by header field, without going through the
// decoder that the other tests rely on.
TEST_P(Artwork, IsStoredAsTheGameReadsIt) {
  using namespace bmp_samples;
  const std::span<const std::uint8_t> bytes = SpritePictureBytes(GetParam().sprite);
  const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
  // An assertion, not an expectation: the reads below need the full headers to be there, so a
  // shorter file ends the test here.
  ASSERT_GE(file.size(), HeadersEnd);
  // Each row of a BMP is padded to a multiple of 4 bytes. A width of 14 takes 42 bytes and is
  // stored in 44; a width of 8 takes 24 and needs no padding.
  const std::uint32_t stride = (static_cast<std::uint32_t>(GetParam().width) * 3 + 3) / 4 * 4;
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(getU32(file, FileSize), file.size());
  EXPECT_EQ(getU32(file, PixelOffset), HeadersEnd) << "no palette";
  EXPECT_EQ(getU32(file, InfoSize), 40u);
  EXPECT_EQ(getU32(file, Width), static_cast<std::uint32_t>(GetParam().width));
  // A top-down BMP stores its height as a negative number, which read as unsigned would be huge
  // and fail here.
  EXPECT_EQ(getU32(file, Height), static_cast<std::uint32_t>(GetParam().height)) << "bottom-up";
  EXPECT_EQ(getU16(file, Planes), 1u);
  EXPECT_EQ(getU16(file, BitCount), 24u);
  EXPECT_EQ(getU32(file, Compression), 0u);
  EXPECT_EQ(getU32(file, ImageSize), stride * static_cast<std::uint32_t>(GetParam().height));
  EXPECT_EQ(getU32(file, XPixelsPerMetre), 3780u);
  EXPECT_EQ(getU32(file, YPixelsPerMetre), 3780u);
  EXPECT_EQ(getU32(file, ColoursUsed), 0u);
  // Nothing may follow the pixels: sprite 0 has 16 rows of 44 bytes, so its file ends 704 bytes
  // after the headers.
  EXPECT_EQ(file.size(), HeadersEnd + stride * static_cast<std::uint32_t>(GetParam().height));
}

TEST_P(Artwork, HasItsSizeAndOnlyItsColours) {
  const Bitmap picture = spritePicture(GetParam().sprite);
  EXPECT_EQ(picture.width, GetParam().width);
  EXPECT_EQ(picture.height, GetParam().height);
  std::set<std::uint32_t> used;
  for (std::uint32_t c : picture.pixels)
    if (c != White) used.insert(c);
  EXPECT_EQ(used, GetParam().colours);
}

INSTANTIATE_TEST_SUITE_P(All, Artwork, testing::ValuesIn(measures),
                         [](const auto& test) { return "Sprite" + std::to_string(test.param.sprite); });

// ------------------------------------------------------------ fixed pictures

using Pixels = std::map<std::pair<int, int>, std::uint32_t>;  // (x, y) -> colour; the rest white

// Compares every pixel, so a stray mark fails as well as a missing one. The loops run over the
// picture's own size, which the Artwork tests check separately.
void expectExactly(int sprite, const Pixels& expected) {
  const Bitmap picture = spritePicture(sprite);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const auto it = expected.find({x, y});
      EXPECT_EQ(picture.at(x, y), it == expected.end() ? White : it->second)
          << "sprite " << sprite << " at " << x << "," << y;
    }
}

TEST(FixedPicture, StartButtonIsARedSquareWithADarkRedRimAndCutCorners) {
  Pixels expected;
  for (int y = 1; y <= 11; ++y)
    for (int x = 1; x <= 11; ++x) {
      // The four corners also satisfy the rim condition, so they are singled out and left white.
      // That leaves 36 dark red pixels around 81 red ones.
      const bool corner = (x == 1 || x == 11) && (y == 1 || y == 11);
      const bool rim = x == 1 || x == 11 || y == 1 || y == 11;
      if (!corner) expected[{x, y}] = rim ? DarkRed : Red;
    }
  expectExactly(0, expected);
}

TEST(FixedPicture, TargetFollowsItsRowTable) {
  // One picture row as runs of columns, both ends included: {9, 10} is two pixels and {12, 12}
  // would be one.
  struct Row {
    int row;
    std::vector<std::pair<int, int>> black, face;
  };
  // The runs span the full width of the target, left and right, and only the lower rows are left
  // to mirroring. In row 5 the black and face runs together fill columns 8 to 17 without a gap or
  // an overlap.
  const Row upperLeft[] = {
      {1, {{12, 13}}, {}},
      {2, {{11, 11}, {14, 14}}, {{12, 13}}},
      {3, {{10, 10}, {15, 15}}, {{11, 14}}},
      {4, {{9, 9}, {16, 16}}, {{10, 15}}},
      {5, {{8, 8}, {11, 14}, {17, 17}}, {{9, 10}, {15, 16}}},
      {6, {{7, 7}, {10, 15}, {18, 18}}, {{8, 9}, {16, 17}}},
      {7, {{6, 6}, {9, 10}, {15, 16}, {19, 19}}, {{7, 8}, {11, 14}, {17, 18}}},
      {8, {{5, 5}, {8, 9}, {16, 17}, {20, 20}}, {{6, 7}, {10, 15}, {18, 19}}},
      {9, {{4, 4}, {8, 9}, {12, 13}, {16, 17}, {21, 21}}, {{5, 7}, {10, 11}, {14, 15}, {18, 20}}},
  };
  Pixels expected;
  for (const Row& r : upperLeft)
    for (const auto& [runs, colour] : {std::pair{r.black, Black}, std::pair{r.face, Face}})
      for (const auto& [first, last] : runs)
        for (int x = first; x <= last; ++x) {
          expected[{x, r.row}] = colour;
          // Row 1 is copied to row 18 and row 9 to row 10, so the nine table rows fill rows 1 to
          // 18 and leave the first and last of the 20 rows white.
          expected[{x, 19 - r.row}] = colour;  // the lower half mirrors the upper
        }
  expectExactly(12, expected);
}

TEST(FixedPicture, ArrowHasItsShaftAndFletching) {
  Pixels expected;
  for (int y = 1; y <= 15; ++y) {
    expected[{3, y}] = Olive;
    // The right column of the shaft turns olive in rows 14 and 15, so the shaft's end is olive on
    // both sides.
    expected[{4, y}] = y <= 13 ? Yellow : Olive;
  }
  // The feathers lie symmetrically about the shaft in columns 3 and 4: column 2 pairs with 5, and
  // 1 with 6. None of these points overwrites a shaft pixel.
  for (auto xy : {std::pair{2, 12},
                  {5, 12},
                  {1, 13},
                  {2, 13},
                  {5, 13},
                  {6, 13},
                  {1, 14},
                  {2, 14},
                  {5, 14},
                  {6, 14},
                  {1, 15},
                  {6, 15}})
    expected[xy] = Grey;
  expectExactly(15, expected);
}

// ------------------------------------------------------------ the horse

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
  bool operator==(const Box&) const = default;
};

// The box starts inside out, with left and top at the far edges and right and bottom at 0, so the
// first opaque pixel sets all four sides. A picture with no opaque pixel returns that starting
// box.
Box boundsOf(const Bitmap& b) {
  Box box{b.width, b.height, 0, 0};
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      if (opaque(b, x, y))
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  return box;
}

// Pieces of equal opacity, 4-connected; the second value says whether the piece reaches the border.
std::vector<std::pair<int, bool>> pieces(const Bitmap& b, bool ofOpaque) {
  // A flood fill from each pixel not yet seen, with its own stack instead of recursion, so a large
  // piece cannot exhaust the call stack.
  std::vector<bool> seen(b.pixels.size());
  std::vector<std::pair<int, bool>> found;
  for (int y0 = 0; y0 < b.height; ++y0)
    for (int x0 = 0; x0 < b.width; ++x0) {
      if (opaque(b, x0, y0) != ofOpaque || seen[static_cast<std::size_t>(y0 * b.width + x0)]) continue;
      int size = 0;
      bool border = false;
      std::vector<std::pair<int, int>> stack{{x0, y0}};
      // Pixels are marked when they are pushed, not when they are popped; otherwise one reached
      // from two neighbours would be counted twice.
      seen[static_cast<std::size_t>(y0 * b.width + x0)] = true;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++size;
        border = border || x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
        // Diagonal neighbours are left out, so two pixels that meet only at a corner belong to
        // different pieces.
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
          const std::size_t i = static_cast<std::size_t>(ny * b.width + nx);
          if (seen[i] || opaque(b, nx, ny) != ofOpaque) continue;
          seen[i] = true;
          stack.push_back({nx, ny});
        }
      }
      found.push_back({size, border});
    }
  return found;
}

// What is expected of one horse picture, and where the rider is placed on it. A rider pixel (x, y)
// falls on the horse pixel (x + riderDx, y + riderDy).
struct HorseFrame {
  int sprite;
  int lowestRow;
  int riderDx, riderDy;  // the rider's anchor from the horse's
};

void PrintTo(const HorseFrame& f, std::ostream* os) { *os << "sprite " << f.sprite; }

const HorseFrame horseFrames[] = {
    {1, 28, 6, -10}, {2, 27, 6, -10}, {3, 28, 6, -11}, {4, 27, 6, -11},  {5, 27, 6, -11},  {6, 27, 6, -11},
    {7, 27, 6, -11}, {8, 27, 6, -11}, {9, 27, 6, -11}, {10, 27, 6, -12}, {11, 27, 5, -10},
};

class Horse : public testing::TestWithParam<HorseFrame> {
 protected:
  const Bitmap horse = spritePicture(GetParam().sprite);
};

// The bottom of the box is exclusive, so the last row with a pixel in it is one less.
TEST_P(Horse, StandsOnItsLowestRow) { EXPECT_EQ(boundsOf(horse).bottom - 1, GetParam().lowestRow); }

TEST_P(Horse, FacesRightWithTheEarsHighest) {
  const Box box = boundsOf(horse);
  for (int x = 0; x < horse.width; ++x)
    if (opaque(horse, x, box.top)) {
      // Each pixel of the top row must lie right of the middle: with a width of 51 that means
      // column 26 or beyond.
      EXPECT_GT(x, horse.width / 2) << "top row pixel at column " << x;
    }
}

// The black must form a single piece, and each white piece must reach the border. As pieces join
// only along edges, a part that hangs on by a corner counts as loose, and white that could escape
// only diagonally counts as a hole.
TEST_P(Horse, IsOneSolidPiece) {
  const auto black = pieces(horse, true);
  EXPECT_EQ(black.size(), 1u) << "a lone pixel or a loose part";
  for (const auto& [size, border] : pieces(horse, false))
    EXPECT_TRUE(border) << "a hole of " << size << " pixels inside the silhouette";
}

// Wherever the rider's body ends downward, the horse is right there: no light
// between seat and back, and no leg hanging in the air below the belly.
TEST_P(Horse, CarriesTheRiderOnItsBack) {
  const Bitmap rider = spritePicture(16);
  const int seatRow = 17;  // below it the rider sits in the saddle
  int touching = 0;
  for (int x = 0; x < rider.width; ++x)
    for (int y = seatRow; y < rider.height; ++y) {
      // Keeps only the undersides of the rider: opaque pixels with nothing opaque right below
      // them.
      if (!opaque(rider, x, y) || opaque(rider, x, y + 1)) continue;
      // For sprite 1, with the offset (6, -10), the rider's pixel (20, 22) comes to (26, 12) of
      // the horse. Overlapping the horse there or resting directly on the pixel below both count
      // as contact.
      const int hx = x + GetParam().riderDx, hy = y + GetParam().riderDy;
      EXPECT_TRUE(opaque(horse, hx, hy) || opaque(horse, hx, hy + 1))
          << "the rider's pixel " << x << "," << y << " hangs over horse pixel " << hx << "," << hy;
      ++touching;
    }
  // Without this the test would pass if no underside were found at all.
  EXPECT_GT(touching, 3);
}

INSTANTIATE_TEST_SUITE_P(Frames, Horse, testing::ValuesIn(horseFrames),
                         [](const auto& test) { return "Sprite" + std::to_string(test.param.sprite); });

// A stride must not breathe: the area of the silhouette stays steady from one frame to the next.
TEST(Gallop, KeepsItsVolumeFromFrameToFrame) {
  std::array<int, 10> area{};
  for (int f = 0; f < 10; ++f)
    for (std::uint32_t c : spritePicture(f + 1).pixels) area[static_cast<std::size_t>(f)] += c != White;
  for (int f = 0; f < 10; ++f) {
    // The remainder closes the cycle: for f = 9 the last frame is compared with the first.
    const int a = area[static_cast<std::size_t>(f)], b = area[static_cast<std::size_t>((f + 1) % 10)];
    // The difference may be at most 8 percent of the larger area, worked out in whole numbers.
    // Areas of 500 and 460 just pass, with 4000 on both sides; 500 and 459 fail, with 4100 against
    // 4000.
    EXPECT_LE(std::abs(a - b) * 100, 8 * std::max(a, b)) << "frames " << f + 1 << " and " << (f + 1) % 10 + 1;
  }
}

// The horse moves 3 px a tick, so a hoof that stays on the ground is drawn 3 px
// further back in the next frame: any ground contact there that overlaps that
// place must be exactly it, or the hoof slides.
TEST(Gallop, PlantedHoovesDoNotSlide) {
  // The row in which contact is measured. Frames 1 and 3 reach one row lower in horseFrames, but
  // are compared in this row like the others.
  constexpr int Ground = 27;
  auto groundRuns = [](const Bitmap& b) {
    std::vector<std::pair<int, int>> runs;  // [start, end)
    for (int x = 0; x < b.width; ++x)
      if (opaque(b, x, Ground) && !opaque(b, x - 1, Ground)) {
        // A run starts where the pixel to its left is not opaque. Both this check and the scan for
        // the end may ask about a column just outside the picture, and need opaque() to answer
        // false there.
        int end = x;
        while (opaque(b, end, Ground)) ++end;
        runs.push_back({x, end});
      }
    return runs;
  };
  int planted = 0;
  for (int f = 1; f <= 10; ++f) {
    // Frame 10 is followed by frame 1.
    const int next = f % 10 + 1;
    const auto now = groundRuns(spritePicture(f)), later = groundRuns(spritePicture(next));
    for (const auto& [start, end] : now)
      for (const auto& [laterStart, laterEnd] : later) {
        // Both runs are half-open, so touching ends do not overlap. A hoof at [20, 26) should next
        // be at [17, 23): a run at [22, 27) overlaps that place and fails the comparison, while
        // one at [23, 28) is taken for another hoof and skipped.
        const bool overlaps = laterStart < end - 3 && start - 3 < laterEnd;
        if (!overlaps) continue;
        EXPECT_EQ(std::pair(laterStart, laterEnd), std::pair(start - 3, end - 3))
            << "hoof at columns " << start << "-" << end - 1 << " of frame " << f << " slides in frame " << next;
        ++planted;
      }
  }
  // Guards against an empty success: if no contacts overlapped from frame to frame, nothing above
  // would have been compared.
  EXPECT_GE(planted, 8) << "each of the four hooves stays down for a few frames";
}

// ------------------------------------------------------------ rider and broken target

TEST(Rider, FitsItsColumnsAndRowsExactly) { EXPECT_EQ(boundsOf(spritePicture(16)), (Box{16, 1, 25, 23})); }

TEST(Rider, HoldsTheBowUprightAboveTheHead) {
  const Bitmap rider = spritePicture(16);
  // The top rows hold nothing but a one-pixel stroke.
  for (int y = 1; y <= 4; ++y) {
    int count = 0;
    for (int x = 0; x < rider.width; ++x) count += opaque(rider, x, y);
    EXPECT_EQ(count, 1) << "row " << y;
  }
}

// One half of the broken target. The break is a straight edge on the inner side of the bound and
// the tip lies on the opposite side: sprite 13 breaks at column 10 and has its tip at column 1,
// sprite 14 breaks at 15 with its tip at 24.
struct HalfCase {
  int sprite;
  Box bound;
  int breakColumn;
  int outerColumn, outerTop, outerBottom;  // the tip's column and the rows it covers
};

void PrintTo(const HalfCase& c, std::ostream* os) { *os << "sprite " << c.sprite; }

class TargetHalf : public testing::TestWithParam<HalfCase> {};

TEST_P(TargetHalf, IsTheTargetBrokenApart) {
  const HalfCase& c = GetParam();
  const Bitmap half = spritePicture(c.sprite);
  EXPECT_EQ(boundsOf(half), c.bound);
  // Rows 1 to 18 are the full height of the bound, so the break edge must be black without a gap.
  for (int y = 1; y <= 18; ++y) EXPECT_EQ(half.at(c.breakColumn, y), Black) << "break edge at row " << y;
  std::vector<int> tipRows;
  for (int y = 0; y < half.height; ++y)
    if (opaque(half, c.outerColumn, y)) tipRows.push_back(y);
  // The whole list is compared, so the tip must cover exactly these two rows: 13 and 14 for sprite
  // 13, 5 and 6 for sprite 14.
  EXPECT_EQ(tipRows, (std::vector<int>{c.outerTop, c.outerBottom}));

  // Black away from the edge of the shape is a piece of the ring or the centre.
  int face = 0, innerBlack = 0;
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      face += half.at(x, y) == Face;
      // A black pixel counts only if all four neighbours are opaque. The break edge has white
      // beside it and so adds nothing, which leaves the black enclosed by the shape.
      innerBlack += half.at(x, y) == Black && opaque(half, x - 1, y) && opaque(half, x + 1, y) &&
                    opaque(half, x, y - 1) && opaque(half, x, y + 1);
    }
  // Lower limits rather than exact counts: the halves may be redrawn as long as enough of the face
  // and of the inner black remains.
  EXPECT_GT(face, 30);
  EXPECT_GT(innerBlack, 4);
}

INSTANTIATE_TEST_SUITE_P(Halves, TargetHalf,
                         testing::Values(HalfCase{13, {1, 1, 11, 19}, 10, 1, 13, 14},
                                         HalfCase{14, {15, 1, 25, 19}, 15, 24, 5, 6}),
                         [](const auto& test) { return "Sprite" + std::to_string(test.param.sprite); });

}  // namespace
