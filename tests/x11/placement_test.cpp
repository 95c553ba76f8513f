// Where a canvas's native windows stand and the shape X is given: what the
// player sees must be the canvas with its shape, and all of it in the child,
// whose place is rounded out to a grid so that it need not change every tick.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rgn/platform/qt/placement.h"
#include "rgn/platform/qt/scale.h"
#include "rgn/platform/qt/x11.h"

// Found by argument lookup, which searches RECT's own (global) namespace.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const RECT& r, std::ostream* out) {
  *out << "(" << r.left << "," << r.top << "-" << r.right << "," << r.bottom << ")";
}

namespace platform::qt {
namespace {

struct Case {
  const char* name;
  std::optional<std::vector<RECT>> shape;  // nullopt: the whole canvas
  int width, height;
  RECT window;
  std::vector<RECT> windowShape;
  RECT pixels;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<RECT> rectsOf(const Region& r) { return r.rects(); }

class Placing : public ::testing::TestWithParam<Case> {};

TEST_P(Placing, ShapesTheCanvasAndHoldsPixelsWhereItShows) {
  const Case& c = GetParam();
  const std::optional<Region> shape = c.shape ? std::optional<Region>(Region(*c.shape)) : std::nullopt;
  const NativePlacement p = placeCanvas(shape ? &*shape : nullptr, c.width, c.height);
  EXPECT_EQ(p.window, c.window);
  EXPECT_EQ(rectsOf(p.shape), c.windowShape);
  EXPECT_EQ(p.pixels, c.pixels);

  // What X shows is the shape inside the window: that of the canvas, all of it inside the child.
  ASSERT_LT(p.window.left, p.window.right);
  ASSERT_LT(p.window.top, p.window.bottom);
  Region shown;
  shown.combine(p.shape, Region::fromRect(p.window.left, p.window.top, p.window.right, p.window.bottom), RGN_AND);
  Region meant;
  const Region whole = Region::fromRect(0, 0, c.width, c.height);
  meant.combine(shape ? *shape : whole, whole, RGN_AND);
  EXPECT_EQ(rectsOf(shown), rectsOf(meant));
  Region outsideChild;
  outsideChild.combine(shown, Region::fromRect(p.pixels.left, p.pixels.top, p.pixels.right, p.pixels.bottom), RGN_DIFF);
  EXPECT_TRUE(outsideChild.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Placing,
    ::testing::Values(
        Case{"TwoRects",
             std::vector<RECT>{{100, 100, 300, 200}, {150, 250, 400, 300}},
             1024,
             738,
             {0, 0, 1024, 738},
             {{100, 100, 300, 200}, {150, 250, 400, 300}},
             {0, 96, 512, 320}},
        Case{"WholeCanvas", std::nullopt, 1024, 738, {0, 0, 1024, 738}, {{0, 0, 1024, 738}}, {0, 0, 1024, 738}},
        Case{"EmptyRegion", std::vector<RECT>{}, 1024, 738, {0, 0, 1024, 738}, {}, {0, 0, 0, 0}},
        // Parked beyond the right edge: nothing shows, X still holds the shape where it is.
        Case{"WhollyOutside",
             std::vector<RECT>{{1030, 10, 1031, 700}},
             1024,
             738,
             {0, 0, 1024, 738},
             {{1030, 10, 1031, 700}},
             {0, 0, 0, 0}},
        Case{"PartlyOutside",
             std::vector<RECT>{{1000, 10, 1100, 20}},
             1024,
             738,
             {0, 0, 1024, 738},
             {{1000, 10, 1100, 20}},
             {896, 0, 1024, 32}},
        Case{"AboveAndLeft",
             std::vector<RECT>{{-50, -40, 10, 10}},
             1024,
             738,
             {0, 0, 1024, 738},
             {{-50, -40, 10, 10}},
             {0, 0, 128, 32}},
        // X has no empty windows: one pixel that shows nothing.
        Case{"CanvasWithoutArea", std::vector<RECT>{{0, 0, 5, 5}}, 0, 0, {0, 0, 1, 1}, {}, {0, 0, 0, 0}},
        Case{"CanvasWithoutAreaOrShape", std::nullopt, 0, 0, {0, 0, 1, 1}, {}, {0, 0, 0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

struct Conversion {
  const char* name;
  std::vector<RECT> region;
  int dx, dy;
  double scale;
  std::vector<std::vector<int>> expected;  // x, y, width, height
};
void PrintTo(const Conversion& c, std::ostream* out) { *out << c.name; }

class Converting : public ::testing::TestWithParam<Conversion> {};

TEST_P(Converting, MovesScalesAndClamps) {
  const Conversion& c = GetParam();
  std::vector<std::vector<int>> got;
  for (const xcb_rectangle_t& r : x11::rectangles(Region(c.region), c.dx, c.dy, c.scale)) {
    got.push_back({r.x, r.y, r.width, r.height});
  }
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, Converting,
    ::testing::Values(
        Conversion{"Moved", {{1, 2, 4, 6}}, 10, 20, 1.0, {{11, 22, 3, 4}}},
        Conversion{"ScaledByTwo", {{1, 2, 4, 6}}, 0, 0, 2.0, {{2, 4, 6, 8}}},
        // Scaled edges keep neighbours touching, with no gap and no overlap.
        Conversion{"NeighboursStillMeet", {{0, 0, 2, 1}, {0, 1, 1, 2}}, 0, 0, 1.5, {{0, 0, 3, 2}, {0, 2, 2, 1}}},
        Conversion{
            "BeyondSixteenBitsIsCut", {{32000, 0, 33000, 1}, {40000, 5, 40010, 6}}, 0, 0, 1.0, {{32000, 0, 767, 1}}},
        Conversion{"Empty", {}, 5, 5, 1.0, {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct Factors {
  const char* name;
  const char* set;
  const char* used;
};
void PrintTo(const Factors& c, std::ostream* out) { *out << c.name; }

class ScaleFactors : public ::testing::TestWithParam<Factors> {};

TEST_P(ScaleFactors, AreMadeWhole) { EXPECT_EQ(wholeScaleFactors(GetParam().set), GetParam().used); }

INSTANTIATE_TEST_SUITE_P(Environment, ScaleFactors,
                         ::testing::Values(Factors{"AQuarterDown", "1.25", "1"}, Factors{"AHalfUp", "1.5", "2"},
                                           Factors{"WholeAsItIs", "2", "2"}, Factors{"NeverBelowOne", "0.5", "1"},
                                           Factors{"APerScreenList", "1.25;1.75", "1;2"},
                                           Factors{"NamedScreens", "DP-1=1.5;HDMI-1=1", "DP-1=2;HDMI-1=1"},
                                           Factors{"NotANumberKept", "big", "big"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform::qt

namespace platform::qt {
namespace {

struct AlphaCase {
  const char* name;
  std::vector<xcb_rectangle_t> opaque;  // y-x banded, in the pixels' frame
  const char* expected;                 // '#' opaque, '.' nothing, row after row
};
void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class KeepOpaque : public ::testing::TestWithParam<AlphaCase> {};

// 4 x 3 pixels at (10, 20): rectangles reaching out of them are cut, and a
// pixel outside every rectangle becomes 0, colour and all.
TEST_P(KeepOpaque, OnlyPixelsInsideTheRectanglesStayAndAreOpaque) {
  std::vector<std::uint32_t> pixels(12, 0x00123456u);
  x11::keepOpaque(pixels.data(), 10, 20, 4, 3, GetParam().opaque);
  std::string got;
  for (const std::uint32_t p : pixels) {
    got += p == 0xff123456u ? '#' : p == 0 ? '.' : '?';
  }
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rects, KeepOpaque,
                         ::testing::Values(AlphaCase{"None", {}, "............"},
                                           AlphaCase{"All", {{0, 0, 100, 100}}, "############"},
                                           AlphaCase{"Inner", {{11, 21, 2, 1}}, ".....##....."},
                                           AlphaCase{"TwoInABand", {{10, 20, 1, 2}, {13, 20, 5, 2}}, "#..##..#...."},
                                           AlphaCase{"ReachingOut", {{8, 18, 3, 3}, {12, 22, 9, 9}}, "#.........##"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform::qt
