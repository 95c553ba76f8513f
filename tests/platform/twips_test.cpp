// The twips rules side by side at the twips per pixel of common screens
// (1440 / dpi: 96, 120, 108, 84 and 192 dpi). Every row is one where a rule
// taken from its neighbour, or rounded the other way, gives another answer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "rgn/platform/forms/twips.h"

namespace platform {
namespace {

constexpr float k96 = 15.0F;
constexpr float k120 = 12.0F;
// Divided as double and then narrowed; 1440 / 108 in integers would give a plain 13.
constexpr float k108 = static_cast<float>(1440.0 / 108);  // 13.333...
constexpr float k84 = static_cast<float>(1440.0 / 84);    // 17.142...
constexpr float k192 = 7.5F;

// Turns a row's name into the test's name. gtest wants these unique within a suite and made of
// letters, digits and underscores, so the rows spell out signs and fractions, as in Minus20 and
// 29Half.
template <class Case>
std::string rowName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

struct ToPixels {
  const char* name;
  float twipsPerPixel;
  float twips;
  int truncated;  // the engine's rule
  int nearest;    // a form's place
};
// gtest finds this through the argument's namespace and prints a failing row by its name instead
// of its raw bytes.
void PrintTo(const ToPixels& c, std::ostream* os) { *os << c.name; }

class TwipsToPixels : public ::testing::TestWithParam<ToPixels> {};

TEST_P(TwipsToPixels, TheEngineTruncatesAndAFormTakesTheNearestPixel) {
  const ToPixels& c = GetParam();
  EXPECT_EQ(truncatedPixels(c.twips, c.twipsPerPixel), c.truncated);
  EXPECT_EQ(nearestPixels(c.twips, c.twipsPerPixel), c.nearest);
}

// At 13.333 the engine divides by 13, so 39 twips give 3 where the exact 2.925 would truncate to
// 2; at 7.5 it divides by 8, so 15 twips give 1 and not 2. A twips per pixel of zero must give 0
// under both rules. The last row is about 6.7e10 pixels, past both limits, and the two rules stop
// at different ones.
INSTANTIATE_TEST_SUITE_P(Rows, TwipsToPixels,
                         ::testing::Values(ToPixels{"At15_44_TruncatedNotRounded", k96, 44, 2, 3},
                                           ToPixels{"At15_Minus20_TowardZeroNotFloor", k96, -20, -1, -1},
                                           ToPixels{"At15_29Half_TwipsRoundedBeforeDividing", k96, 29.5F, 2, 2},
                                           ToPixels{"At15_44Half_TwipsHalfToEven", k96, 44.5F, 2, 3},
                                           ToPixels{"At15_22Half_HalfPixelToEvenUp", k96, 22.5F, 1, 2},
                                           ToPixels{"At15_37Half_HalfPixelToEvenDown", k96, 37.5F, 2, 2},
                                           ToPixels{"At15_Minus37Half_NegativeHalfPixelToEven", k96, -37.5F, -2, -2},
                                           ToPixels{"At12_35", k120, 35, 2, 3},
                                           ToPixels{"At12_Minus18_NegativeHalfPixel", k120, -18, -1, -2},
                                           ToPixels{"At13_333_39_EngineDividesBy13", k108, 39, 3, 3},
                                           ToPixels{"At13_333_50_FormDividesExactly", k108, 50, 3, 4},
                                           ToPixels{"At17_142_34_EngineDividesBy17", k84, 34, 2, 2},
                                           ToPixels{"At17_142_26", k84, 26, 1, 2},
                                           ToPixels{"At7_5_15_EngineDividesBy8", k192, 15, 1, 2},
                                           ToPixels{"At7_5_12", k192, 12, 1, 2},
                                           ToPixels{"At7_5_Minus23", k192, -23, -2, -3},
                                           ToPixels{"At7_5_Minus11Quarter_NegativeHalfPixel", k192, -11.25F, -1, -2},
                                           ToPixels{"NoTwipsPerPixel", 0, 100, 0, 0},
                                           ToPixels{"BeyondAnyScreen_Saturates", k96, 1.0e12F, 2147483647, 1000000000}),
                         rowName<ToPixels>);

struct ToTwips {
  const char* name;
  float twipsPerPixel;
  int pixels;
  int rounded;  // the engine's rule
  float exact;  // what the platform reports
};
void PrintTo(const ToTwips& c, std::ostream* os) { *os << c.name; }

class PixelsToTwips : public ::testing::TestWithParam<ToTwips> {};

TEST_P(PixelsToTwips, TheEngineRoundsToWholeTwipsAndThePlatformKeepsThemExact) {
  const ToTwips& c = GetParam();
  EXPECT_EQ(roundedTwips(c.pixels, c.twipsPerPixel), c.rounded);
  EXPECT_FLOAT_EQ(exactTwips(c.pixels, c.twipsPerPixel), c.exact);
}

INSTANTIATE_TEST_SUITE_P(Rows, PixelsToTwips,
                         ::testing::Values(ToTwips{"At7_5_3_HalfToEvenDown", k192, 3, 22, 22.5F},
                                           ToTwips{"At7_5_5_HalfToEvenUp", k192, 5, 38, 37.5F},
                                           ToTwips{"At7_5_Minus3_NegativeHalfToEven", k192, -3, -22, -22.5F},
                                           ToTwips{"At13_333_1", k108, 1, 13, 13.333333F},
                                           ToTwips{"At13_333_3_RoundedNotTruncated", k108, 3, 40, 40.0F},
                                           ToTwips{"At17_142_4", k84, 4, 69, 68.571426F}),
                         rowName<ToTwips>);

struct Centring {
  const char* name;
  float twipsPerPixel;
  int screen;  // pixels
  float size;  // twips
  float origin;
};
void PrintTo(const Centring& c, std::ostream* os) { *os << c.name; }

class CentredTwips : public ::testing::TestWithParam<Centring> {};

// The size is turned into pixels unrounded, and half the slack is floored before going back to
// twips. For the first row 3915 / 15 = 261, (1024 - 261) / 2 = 381.5, floored to 381, and 381 * 15
// = 5715. A window wider than the screen has negative slack: (100 - 301) / 2 = -100.5 floors to
// -101, which gives -1515, where truncating would give -1500.
TEST_P(CentredTwips, HalveTheSlackInPixelsAndFloorIt) {
  const Centring& c = GetParam();
  EXPECT_FLOAT_EQ(centredTwips(c.screen, c.size, c.twipsPerPixel), c.origin);
}

INSTANTIATE_TEST_SUITE_P(Rows, CentredTwips,
                         ::testing::Values(Centring{"At15_OddSlack_FlooredNotToEven", k96, 1024, 3915, 5715},
                                           Centring{"At15_WiderThanTheScreen_FlooredNotTruncated", k96, 100, 4515,
                                                    -1515},
                                           Centring{"At13_333_PartPixelSize", k108, 1024, 3945, 4853.3333F},
                                           Centring{"At17_142_FlooredNotNearest", k84, 1366, 3945, 9720},
                                           Centring{"At7_5_HalfTwipKept", k192, 768, 1125, 2317.5F}),
                         rowName<Centring>);

}  // namespace
}  // namespace platform
