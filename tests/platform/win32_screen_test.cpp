// The Win32 back end's screen in design pixels: whole scale factors, halves
// up, and the work area cut inward to whole design pixels.
#include <gtest/gtest.h>

#include "rgn/platform/win32/design_screen.h"

namespace {

using platform::win32::NativeScreen;

// The scale is dpi / 96 rounded to the nearest whole number, a half going up, and at least 1: 143
// / 96 is 1.49 and gives 1, 144 / 96 is 1.5 and gives 2, and 0 still gives 1.
TEST(Win32Screen, ScaleIsTheDpiOver96MadeWholeHalvesUp) {
  const struct {
    int dpi, scale;
  } cases[] = {{72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2}, {168, 2},
               {192, 2}, {239, 2}, {240, 3}, {288, 3}, {0, 1}};
  for (const auto& c : cases) EXPECT_EQ(platform::win32::wholeScale(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(Win32Screen, MeasuresInDesignPixels) {
  const struct {
    const char* name;
    NativeScreen screen;
    // In the odd case at scale 2, left 1 and top 3 round up to 1 and 2, right 2559 and bottom 1393
    // round down to 1279 and 696, and the caption's 22.5 becomes 23.
    int width, height, left, top, right, bottom, caption;
  } cases[] = {
      {"96 dpi, taskbar below", {1024, 768, {0, 0, 1024, 738}, 96, 23}, 1024, 768, 0, 0, 1024, 738, 23},
      {"200 %, taskbar below", {2560, 1440, {0, 0, 2560, 1392}, 192, 46}, 1280, 720, 0, 0, 1280, 696, 23},
      {"200 %, odd edges cut inward", {2560, 1440, {1, 3, 2559, 1393}, 192, 45}, 1280, 720, 1, 2, 1279, 696, 23},
      {"150 % is 2: taskbar on the left", {1920, 1080, {96, 0, 1920, 1080}, 144, 33}, 960, 540, 48, 0, 960, 540, 17},
      {"an empty work area is the screen", {1024, 768, {0, 0, 0, 0}, 96, 23}, 1024, 768, 0, 0, 1024, 768, 23},
      {"a work area beyond the screen is cut to it",
       {800, 600, {-10, -10, 900, 700}, 96, 23},
       800,
       600,
       0,
       0,
       800,
       600,
       23},
  };
  for (const auto& c : cases) {
    const platform::ScreenMetrics m = platform::win32::designMetrics(c.screen);
    EXPECT_EQ(m.width, c.width) << c.name;
    EXPECT_EQ(m.height, c.height) << c.name;
    EXPECT_EQ(m.workAreaLeft, c.left) << c.name;
    EXPECT_EQ(m.workAreaTop, c.top) << c.name;
    EXPECT_EQ(m.workAreaRight, c.right) << c.name;
    // workAreaHeight holds the bottom edge, not bottom less top: the odd case has top 2 and
    // expects 696, not 694.
    EXPECT_EQ(m.workAreaHeight, c.bottom) << c.name;
    EXPECT_EQ(m.captionHeight, c.caption) << c.name;
    // A design pixel stays 15 twips at both scales tried here, 1 and 2.
    EXPECT_EQ(m.twipsPerPixelX, 15.0F) << c.name;
    EXPECT_EQ(m.twipsPerPixelY, 15.0F) << c.name;
  }
}

}  // namespace
