/*
 * Draws the same random fills, copies, pictures and clears on a Surface and on Reference, a plain
 * pixel array, and compares the two. Each step updates both sides and checks the damage taken from
 * the surface; the whole image is compared once per round, after its last step. The smaller tests
 * then fix exact numbers for tile use, damage boxes and resizing.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rgn/platform/gdi/surface.h"

using platform::Picture;
using platform::Region;
using platform::Surface;

namespace {

// The plain full-size image that a surface must always equal.
struct Reference {
  int w, h;
  std::vector<std::uint32_t> px;
  // px takes its size from w and h, so those two must stay declared before it: members are
  // initialised in declaration order.
  Reference(int width, int height, std::uint32_t bg) : w(width), h(height), px(static_cast<std::size_t>(w) * h, bg) {}
  std::uint32_t& at(int x, int y) { return px[static_cast<std::size_t>(y) * w + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Gives one to three rectangles whose corners start up to 40 pixels outside the surface and whose
// sides run from 0 to 149, so empty, overlapping and partly or wholly outside shapes can all turn
// up.
Region randomRegion(std::mt19937& rng, int w, int h) {
  std::vector<RECT> rects;
  const int n = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    const int l = static_cast<int>(rng() % (w + 80)) - 40;
    const int t = static_cast<int>(rng() % (h + 80)) - 40;
    rects.push_back({l, t, l + static_cast<int>(rng() % 150), t + static_cast<int>(rng() % 150)});
  }
  return Region(rects);
}

void expectEqual(const Surface& s, Reference& r) {
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) ASSERT_EQ(s.pixel(x, y), r.at(x, y)) << x << "," << y;
  // The buffer has a 10-pixel margin on each side, so surface pixel (0, 0) sits at row 10, column
  // 10; with r.w = 5 that is index 10 * 25 + 10 = 260. Margin pixels must read as the background.
  std::vector<std::uint32_t> read(static_cast<std::size_t>(r.w + 20) * (r.h + 20));
  s.read({-10, -10, r.w + 10, r.h + 10}, read.data(), r.w + 20);
  for (int y = -10; y < r.h + 10; ++y)
    for (int x = -10; x < r.w + 10; ++x) {
      const std::uint32_t want = r.inside(x, y) ? r.at(x, y) : s.background();
      ASSERT_EQ(read[static_cast<std::size_t>(y + 10) * (r.w + 20) + (x + 10)], want) << x << "," << y;
    }
}

// Fills, copies and pictures, clipped or not and asked for anywhere, land
// exactly where a plain image would put them and never outside the surface.
TEST(SurfaceTest, RandomDrawingMatchesAPlainImage) {
  std::mt19937 rng(11);
  for (int round = 0; round < 25; ++round) {
    const int w = 1 + static_cast<int>(rng() % 200), h = 1 + static_cast<int>(rng() % 200);
    Surface dst(w, h, 0x000000);
    Reference ref(w, h, 0x000000);
    Surface src(150, 120, 0x112233);
    Reference srcRef(150, 120, 0x112233);
    src.fill(Region::fromRect(10, 10, 90, 70), 0xabcdef, nullptr);
    for (int y = 10; y < 70; ++y)
      for (int x = 10; x < 90; ++x) srcRef.at(x, y) = 0xabcdef;
    std::vector<std::uint32_t> pictureBits(13 * 9);
    // Makes neighbouring picture pixels differ, so that a shifted picture would show: index 0
    // gives 0, index 1 gives 0x3779b1.
    for (std::size_t i = 0; i < pictureBits.size(); ++i)
      pictureBits[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xffffff;
    const Picture picture(13, 9, pictureBits);

    for (int op = 0; op < 40; ++op) {
      const bool clipped = rng() % 2;
      const Region clip = randomRegion(rng, w, h);
      const Region* c = clipped ? &clip : nullptr;
      auto allowed = [&](int x, int y) { return ref.inside(x, y) && (!c || clip.contains(x, y)); };
      const auto colour = static_cast<std::uint32_t>(rng() & 0xffffff);
      const std::vector<std::uint32_t> before = ref.px;
      switch (rng() % 4) {
        case 0: {
          const Region area = randomRegion(rng, w, h);
          dst.fill(area, colour, c);
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
              if (area.contains(x, y) && allowed(x, y)) ref.at(x, y) = colour;
          break;
        }
        case 1: {
          const int sx = static_cast<int>(rng() % 200) - 30, sy = static_cast<int>(rng() % 160) - 30;
          const int cw = static_cast<int>(rng() % 160), ch = static_cast<int>(rng() % 160);
          const int dx = static_cast<int>(rng() % (w + 60)) - 30, dy = static_cast<int>(rng() % (h + 60)) - 30;
          dst.copy(src, {sx, sy, sx + cw, sy + ch}, dx, dy, c);
          // A place outside the source copies nothing and leaves the destination as it was: with
          // sx = -30 the first 30 columns write no pixel.
          for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
              if (srcRef.inside(sx + x, sy + y) && allowed(dx + x, dy + y))
                ref.at(dx + x, dy + y) = srcRef.at(sx + x, sy + y);
          break;
        }
        case 2: {
          const int px = static_cast<int>(rng() % (w + 30)) - 15, py = static_cast<int>(rng() % (h + 30)) - 15;
          dst.draw(picture, px, py, c);
          for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 13; ++x)
              if (allowed(px + x, py + y)) ref.at(px + x, py + y) = picture.pixel(x, y);
          break;
        }
        default:
          // A clear ignores the clip and wipes all that was drawn, so only about one step in
          // sixteen does it and content can pile up in between.
          if (rng() % 4 == 0) {
            dst.clear(colour);
            ref = Reference(w, h, colour);
          }
      }
      // The damage holds every pixel that changed, and lies inside the surface.
      const Region damage = dst.takeDamage();
      if (!damage.empty()) {
        const RECT b = damage.bounds();
        ASSERT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= w && b.bottom <= h) << op;
      }
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // Checked one way only: damage may include pixels that kept their value, as when a fill
          // repeats the colour already there.
          const bool changed = before[static_cast<std::size_t>(y) * w + x] != ref.at(x, y);
          ASSERT_TRUE(!changed || damage.contains(x, y)) << x << "," << y;
        }
      }
    }
    expectEqual(dst, ref);
  }
}

TEST(SurfaceTest, ACanvasCostsWhatIsDrawnNotItsSize) {
  Surface big(3840, 2160, 0);
  EXPECT_EQ(big.tileCount(), 0u);
  big.fill(Region::fromRect(100, 96, 110, 110), 0xff0000, nullptr);
  EXPECT_EQ(big.tileCount(), 1u);
  big.fill(Region::fromRect(-5000, -5000, 50000, 50000), 0, nullptr);
  EXPECT_EQ(big.tileCount(), 0u) << "filling with the background frees what it covers";
  big.fill(Region::fromRect(0, 0, 1, 1), 0x00ff00, nullptr);
  big.clear(0x123456);
  EXPECT_EQ(big.tileCount(), 0u);
  EXPECT_EQ(big.pixel(3000, 2000), 0x123456u);
}

// Two sprites far apart are two small boxes of damage, not the screen-wide box
// between them; a surface whose damage nobody takes keeps a bounded list that holds all.
TEST(SurfaceTest, DamageIsTheBoxesDrawn) {
  Surface s(3840, 64, 0);
  s.takeDamage();
  const Picture sprite(8, 8, std::vector<std::uint32_t>(64, 0xffffff));
  s.draw(sprite, 10, 4, nullptr);
  s.draw(sprite, 3800, 4, nullptr);
  // Each sprite is 8 by 8, 64 pixels; one box round both would be 3798 * 8 = 30384.
  EXPECT_EQ(s.takeDamage().area(), 2 * 64);
  EXPECT_TRUE(s.takeDamage().empty());
  std::vector<RECT> drawn;
  for (int i = 0; i < 2000; ++i) {
    // i % 50 + 8 is at most 57 and i + 8 at most 2007, so the 3840 by 64 surface cuts no sprite
    // and the listed boxes are exact.
    s.draw(sprite, i, i % 50, nullptr);
    drawn.push_back({i, i % 50, i + 8, i % 50 + 8});
  }
  const Region all = s.takeDamage();
  EXPECT_LE(all.boxes().size(), 512u);
  Region missed;
  // Drawn minus reported: nothing may remain, while the reported boxes may cover more than was
  // drawn.
  missed.combine(Region(drawn), all, RGN_DIFF);
  EXPECT_TRUE(missed.empty());
}

TEST(SurfaceTest, ShrinkingThenGrowingBringsNothingBack) {
  Surface s(100, 100, 0);
  s.fill(Region::fromRect(0, 0, 100, 100), 0xffffff, nullptr);
  s.resize(10, 10);
  s.resize(100, 100);
  EXPECT_EQ(s.pixel(5, 5), 0xffffffu);
  EXPECT_EQ(s.pixel(50, 50), 0u);
  // Just past the kept columns 0 to 9, where old white would survive if only distant pixels were
  // dropped.
  EXPECT_EQ(s.pixel(11, 5), 0u);
}

}  // namespace
