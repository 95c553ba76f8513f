// Where a canvas's native window stands and the shape X is given: what the
// player sees must be the canvas with its shape, on the screen, all of it in
// the window, whose place is rounded out to a grid and seldom changes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rgn/platform/forms/placement.h"
#include "rgn/platform/qt/scale.h"
#include "rgn/platform/qt/x11/backdrop.h"
#include "rgn/platform/qt/x11/shape.h"
#include "rgn/platform/qt/x11/work_area.h"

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
  RECT screen;    // what the monitor shows, in the canvas's pixels
  RECT previous;  // where the window stood
  RECT window;
  std::vector<RECT> shown;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<RECT> rectsOf(const Region& r) { return r.rects(); }

constexpr RECT kNowhere{0, 0, 0, 0};
constexpr RECT kScreen{0, 0, 1024, 768};

class Placing : public ::testing::TestWithParam<Case> {};

TEST_P(Placing, CoversWhatShowsOnTheScreen) {
  const Case& c = GetParam();
  const std::optional<Region> shape = c.shape ? std::optional<Region>(Region(*c.shape)) : std::nullopt;
  const NativePlacement p = placeCanvas(shape ? &*shape : nullptr, c.width, c.height, c.screen, c.previous);
  EXPECT_EQ(p.window, c.window);
  EXPECT_EQ(rectsOf(p.shape), c.shown);

  // What shows is the canvas's shape inside the canvas and the screen, all of it inside the window.
  ASSERT_LT(p.window.left, p.window.right);
  ASSERT_LT(p.window.top, p.window.bottom);
  const Region whole = Region::fromRect(0, 0, c.width, c.height);
  Region meant;
  meant.combine(shape ? *shape : whole, whole, RGN_AND);
  meant.combine(meant, Region::fromRect(c.screen.left, c.screen.top, c.screen.right, c.screen.bottom), RGN_AND);
  EXPECT_EQ(rectsOf(p.shape), rectsOf(meant));
  Region outside;
  outside.combine(p.shape, Region::fromRect(p.window.left, p.window.top, p.window.right, p.window.bottom), RGN_DIFF);
  EXPECT_TRUE(outside.empty());
  // A window that shows something lies on the screen, for no window manager to pull it back.
  if (!p.shape.empty()) {
    EXPECT_TRUE(p.window.left >= c.screen.left && p.window.top >= c.screen.top && p.window.right <= c.screen.right &&
                p.window.bottom <= c.screen.bottom);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Placing,
    ::testing::Values(
        // Across the canvas, its rows rounded out to a grid of 32.
        Case{"TwoRects",
             std::vector<RECT>{{100, 100, 300, 200}, {150, 250, 400, 300}},
             1024,
             738,
             kScreen,
             kNowhere,
             {0, 96, 1024, 320},
             {{100, 100, 300, 200}, {150, 250, 400, 300}}},
        Case{"WholeCanvas", std::nullopt, 1024, 738, kScreen, kNowhere, {0, 0, 1024, 738}, {{0, 0, 1024, 738}}},
        // X has no empty windows: one pixel that shows nothing, in the screen's middle, beyond the reach of
        // the strips along its edges.
        Case{"EmptyRegion", std::vector<RECT>{}, 1024, 738, kScreen, kNowhere, {512, 384, 513, 385}, {}},
        Case{"EmptyRegionKeepsThePlace",
             std::vector<RECT>{},
             1024,
             738,
             kScreen,
             {256, 0, 384, 32},
             {256, 0, 384, 32},
             {}},
        // The shot line parked beyond the right edge, before its first shot and after one.
        Case{"LineParkedFirst", std::nullopt, 1, 700, {-1024, -8, 0, 760}, kNowhere, {-512, 376, -511, 377}, {}},
        Case{"LineParkedAfterAShot",
             std::nullopt,
             1,
             700,
             {-1024, -8, 0, 760},
             {-500, 0, -499, 700},
             {-500, 0, -499, 700},
             {}},
        Case{"LineAtItsShot",
             std::nullopt,
             1,
             700,
             {-500, -8, 524, 760},
             {-524, 0, -523, 700},
             {0, 0, 1, 700},
             {{0, 0, 1, 700}}},
        Case{"WhollyOutside",
             std::vector<RECT>{{1030, 10, 1031, 700}},
             1024,
             738,
             kScreen,
             kNowhere,
             {512, 384, 513, 385},
             {}},
        Case{"PartlyOutside",
             std::vector<RECT>{{1000, 10, 1100, 20}},
             1024,
             738,
             kScreen,
             kNowhere,
             {0, 0, 1024, 32},
             {{1000, 10, 1024, 20}}},
        Case{"AboveAndLeft",
             std::vector<RECT>{{-50, -40, 10, 10}},
             1024,
             738,
             kScreen,
             kNowhere,
             {0, 0, 1024, 32},
             {{0, 0, 10, 10}}},
        // A canvas wider than the primary monitor shows only on it.
        Case{"BeyondThePrimaryMonitor",
             std::vector<RECT>{{1000, 700, 1100, 738}},
             2048,
             738,
             kScreen,
             kNowhere,
             {0, 672, 1024, 738},
             {{1000, 700, 1024, 738}}},
        // A galloping horse: the window spans its strip and keeps still while the horse moves in it; it grows
        // to take in rows, and is made again around the sprites once they are a small part of it.
        Case{"SpansTheStrip",
             std::vector<RECT>{{0, 720, 12, 738}, {130, 710, 170, 738}},
             3840,
             738,
             {0, 0, 3840, 768},
             {0, 704, 128, 738},
             {0, 704, 3840, 738},
             {{130, 710, 170, 720}, {0, 720, 12, 738}, {130, 720, 170, 738}}},
        Case{"GrowsUpAndLeft",
             std::vector<RECT>{{10, 10, 20, 20}},
             3840,
             738,
             {0, 0, 3840, 768},
             {128, 32, 256, 64},
             {0, 0, 3840, 64},
             {{10, 10, 20, 20}}},
        Case{"KeepsStillWhileItHoldsThem",
             std::vector<RECT>{{300, 710, 340, 738}},
             3840,
             738,
             {0, 0, 3840, 768},
             {0, 672, 3840, 738},
             {0, 672, 3840, 738},
             {{300, 710, 340, 738}}},
        Case{"MadeAgainAroundFewSprites",
             std::vector<RECT>{{0, 710, 40, 738}},
             3840,
             738,
             {0, 0, 3840, 768},
             {0, 0, 3840, 738},
             {0, 704, 3840, 738},
             {{0, 710, 40, 738}}},
        // Where the window stood is forgotten when the screen no longer holds it.
        Case{"StoodBeyondTheScreen",
             std::vector<RECT>{{300, 710, 340, 738}},
             1024,
             738,
             kScreen,
             {-128, 704, 512, 738},
             {0, 704, 1024, 738},
             {{300, 710, 340, 738}}},
        Case{"CanvasWithoutArea", std::vector<RECT>{{0, 0, 5, 5}}, 0, 0, kScreen, kNowhere, {512, 384, 513, 385}, {}},
        Case{"CanvasWithoutAreaOrShape", std::nullopt, 0, 0, kScreen, kNowhere, {512, 384, 513, 385}, {}}),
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
  for (const RECT& r : x11::rectangles(Region(c.region), c.dx, c.dy, c.scale)) {
    got.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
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

// Two monitors side by side, 1024x768 each; which one is primary varies.
constexpr RECT kLeft{0, 0, 1024, 768};
constexpr RECT kRight{1024, 0, 2048, 768};
// A bottom panel 30 high along one monitor, and a top one 27 high.
std::vector<std::uint32_t> bottomPanel(int from, int to) {
  return {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - 1)};
}
std::vector<std::uint32_t> topPanel(int from, int to) {
  return {0, 0, 27, 0, 0, 0, 0, 0, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - 1), 0, 0};
}

struct WorkAreaCase {
  const char* name;
  x11::Desk desk;
  RECT area;
};
void PrintTo(const WorkAreaCase& c, std::ostream* out) { *out << c.name; }

class PrimaryWorkArea : public ::testing::TestWithParam<WorkAreaCase> {};

TEST_P(PrimaryWorkArea, IsThePrimarysOwn) { EXPECT_EQ(x11::primaryWorkArea(GetParam().desk), GetParam().area); }

INSTANTIATE_TEST_SUITE_P(
    Desktops, PrimaryWorkArea,
    ::testing::Values(
        WorkAreaCase{
            "OneMonitorTakesTheSharedArea", {1024, 768, kLeft, 1, {}, RECT{0, 0, 1024, 738}, {}}, {0, 0, 1024, 738}},
        WorkAreaCase{"OneMonitorWithoutAnyNewsIsWhole", {1024, 768, kLeft, 1, {}, {}, {}}, kLeft},
        // The shared rectangle of two monitors is the desktop's, not the primary's.
        WorkAreaCase{"TwoMonitorsIgnoreTheSharedArea",
                     {2048, 768, kRight, 2, {}, RECT{0, 0, 2048, 738}, {bottomPanel(1024, 2048)}},
                     {1024, 0, 2048, 738}},
        WorkAreaCase{
            "APanelOnTheOtherMonitorTakesNothing", {2048, 768, kRight, 2, {}, {}, {bottomPanel(0, 1024)}}, kRight},
        WorkAreaCase{"PanelsOnEveryEdge",
                     {1024,
                      768,
                      kLeft,
                      2,
                      {},
                      {},
                      {bottomPanel(0, 1024), topPanel(0, 1024), {48, 0, 0, 0, 27, 737, 0, 0, 0, 0, 0, 0}}},
                     {48, 27, 1024, 738}},
        // A primary above a taller monitor: a bottom strut counts from the root's bottom edge.
        WorkAreaCase{"APrimaryAboveTheRootsBottom",
                     {1024, 1536, kLeft, 2, {}, {}, {{0, 0, 0, 798, 0, 0, 0, 0, 0, 0, 0, 1023}}},
                     {0, 0, 1024, 738}},
        WorkAreaCase{"ThePerMonitorAreaWins",
                     {2048, 768, kRight, 2, std::vector<RECT>{{0, 0, 1024, 768}, {1024, 27, 2048, 768}}, {}, {}},
                     {1024, 27, 2048, 768}},
        WorkAreaCase{"AStrutOverTheWholePrimaryIsIgnored",
                     {1024, 768, kLeft, 2, {}, {}, {{0, 0, 0, 768, 0, 0, 0, 0, 0, 0, 0, 1023}}},
                     kLeft}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform::qt

namespace platform::qt {
namespace {

struct AlphaCase {
  const char* name;
  std::vector<RECT> opaque;  // y-x banded, in the pixels' frame
  const char* expected;      // '#' opaque, '.' nothing, row after row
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

INSTANTIATE_TEST_SUITE_P(
    Rects, KeepOpaque,
    ::testing::Values(AlphaCase{"None", {}, "............"}, AlphaCase{"All", {{0, 0, 100, 100}}, "############"},
                      AlphaCase{"Inner", {{11, 21, 13, 22}}, ".....##....."},
                      AlphaCase{"TwoInABand", {{10, 20, 11, 22}, {13, 20, 18, 22}}, "#..##..#...."},
                      AlphaCase{"ReachingOut", {{8, 18, 11, 21}, {12, 22, 21, 31}}, "#.........##"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace platform::qt
