/*
 * Loads the game on a simulated desktop and checks the state before any play: the layout computed
 * in twips, the shapes cut into the two canvas windows, the parked line window, and finally each
 * composed pixel of the screen. Expectations are in pixels and depend on the settings of the
 * screen under test, so the same checks serve different sizes and scales. The last test redraws
 * both canvases many times and watches the handle counts.
 */
#include <gtest/gtest.h>

#include "rgn/mod_RGN_UserFunction.h"
#include "tests/support/game.h"
#include "tests/support/sprites.h"

using namespace platform;
using testing_support::Game;
using testing_support::Placement;
using testing_support::shapeDifference;
using testing_support::spritePicture;

namespace {

struct Screen {
  const char* name;
  headless::Settings settings;
  int targets[3];
};

// GoogleTest finds this by argument lookup and shows the screen's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

class OpeningScene : public ::testing::TestWithParam<Screen> {};

TEST_P(OpeningScene, StandsReadyAndWaits) {
  const Screen& s = GetParam();
  Game g(s.settings);
  Form1& f1 = g.f1();
  const int work = s.settings.workAreaHeight;
  // Positions are kept in twips, so px and py convert them back; at 15 twips a pixel, column 255
  // is stored as 3825.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.px(f1.TargetX[i]), s.targets[i]) << i;
  EXPECT_EQ(f1.TargetX[0] % PixelToTwipX(3), 0);
  EXPECT_EQ(g.py(f1.HorseY), work - 28);
  EXPECT_EQ(f1.PlayState, "w");
  EXPECT_FALSE(f1.Timer1.Enabled());

  const std::vector<Placement> horse{{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}};
  std::vector<Placement> targets;
  for (int t : s.targets) targets.push_back({12, t, 0});
  EXPECT_EQ(shapeDifference(f1.window(), horse), "");
  EXPECT_EQ(shapeDifference(g.f3().window(), targets), "");

  const Window& line = g.f2().window();
  EXPECT_TRUE(line.visible());
  EXPECT_TRUE(line.topmost());
  EXPECT_EQ(line.width(), 1);
  EXPECT_EQ(line.height(), work - 50);
  EXPECT_EQ(line.x(), s.settings.width) << "wholly right of the screen";
  EXPECT_EQ(line.y(), 8);
  EXPECT_TRUE(f1.window().topmost() && g.f3().window().topmost());

  // What the player sees: targets in their colours, a black silhouette, the
  // red button through the button's outline, the desktop everywhere else.
  const auto screen = g.desktop.compose();
  const RECT button = f1.Picture1.pixelRect();
  for (int y = 0; y < s.settings.height; ++y) {
    for (int x = 0; x < s.settings.width; ++x) {
      std::uint32_t want = headless::Desktop::desktopPixel(x, y);
      if (testing_support::covers(horse, x, y)) {
        const bool onButton = x >= button.left && x < button.right && y >= button.top && y < button.bottom;
        want = onButton ? 0xff0000 : 0x000000;
      }
      for (int t : s.targets) {
        if (testing_support::covers({{12, t, 0}}, x, y)) want = spritePicture(12).at(x - t, y);
      }
      ASSERT_EQ(screen.at(x, y), want) << x << "," << y;
    }
  }
  // A refused press counts as one on the desktop, so the two misses below must raise the count by
  // exactly 2 and leave the state waiting.
  const int desktopPresses = g.desktop.desktopPresses();
  EXPECT_FALSE(g.desktop.press(s.targets[0] + 3, 1, vbLeftButton)) << "one pixel left of the diamond's row";
  EXPECT_FALSE(g.desktop.press(13, work - 40 + 1, vbLeftButton)) << "the button's cut corner";
  EXPECT_EQ(g.desktop.desktopPresses(), desktopPresses + 2);
  EXPECT_EQ(f1.PlayState, "w");
}

// Each column is a quarter point of the width, rounded down to a multiple of 3 pixels: 1366 / 4
// gives 341, then 339.
INSTANTIATE_TEST_SUITE_P(Screens, OpeningScene,
                         ::testing::Values(Screen{"w1024_t15", {1024, 768, 738, 19, 15}, {255, 510, 768}},
                                           Screen{"w1024_t12", {1024, 768, 738, 19, 12}, {255, 510, 768}},
                                           Screen{"w1366_t15", {1366, 768, 738, 19, 15}, {339, 681, 1023}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(OpeningSceneLeaks, LiveRegionsAreThoseTheWindowsOwn) {
  Game g;
  auto& handles = g.system.handles();
  // One region belongs to each canvas window. A single region left over per pass would bring the
  // count to 1002 after the loop.
  EXPECT_EQ(handles.liveCount(ObjectKind::Region), 2);
  for (int i = 0; i < 1000; ++i) {
    PutRGNSprite(1 + i % 10, g.f1(), PixelToTwipX(3 * i), g.f1().HorseY);
    PutRGNSprite(16, g.f1(), PixelToTwipX(3 * i + 6), g.f1().HorseY - PixelToTwipY(11));
    ShowRGNWindow(g.f1());
    PutRGNSprite(13, g.f3(), 0, 0);
    PutRGNSprite(15, g.f3(), PixelToTwipX(i), 0);
    ShowRGNWindow(g.f3());
  }
  EXPECT_EQ(handles.liveCount(ObjectKind::Region), 2);
  EXPECT_EQ(handles.liveCount(ObjectKind::Brush), 0);
}

}  // namespace
