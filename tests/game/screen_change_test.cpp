// A screen that changes while the game runs: the canvases cover the new work
// area, the button's picture box stays on the button's sprite, the opening
// scene fits the new screen, and a run under way keeps its row and columns.
#include <gtest/gtest.h>

#include "rgn/mod_RGN_UserFunction.h"
#include "tests/support/game.h"
#include "tests/support/sprites.h"

using namespace platform;
using testing_support::Game;
using testing_support::shapeDifference;

namespace {

struct Change {
  const char* name;
  headless::Settings after;
  int ticksBefore;  // of a run started before the change; 0: the change comes while waiting
  int targets[3];   // the columns on the new screen
};

class ScreenChange : public ::testing::TestWithParam<Change> {};

// The button shows red through its outline and a press on it reaches Picture1.
void expectButtonAt(Game& g, int work) {
  const RECT box = g.f1().Picture1.pixelRect();
  EXPECT_EQ(box.top, work - 40);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(g.desktop.compose().at(6, work - 40 + 6), 0xff0000u) << "the button is red";
}

void expectCanvasesCover(Game& g, const headless::Settings& s) {
  for (const Window* w : {&g.f1().window(), &g.f3().window()}) {
    EXPECT_EQ(w->x(), 0);
    EXPECT_EQ(w->y(), 0);
    EXPECT_EQ(w->width(), s.width);
    EXPECT_EQ(w->height(), s.workAreaHeight);
  }
  const Window& line = g.f2().window();
  EXPECT_EQ(line.x(), s.width) << "the parked line stays beyond the new right edge";
  EXPECT_EQ(line.height(), s.workAreaHeight - 50);
}

TEST_P(ScreenChange, TheSceneFitsTheNewScreen) {
  const Change& c = GetParam();
  Game g;
  Form1& f = g.f1();
  const std::array<std::int32_t, 3> columnsBefore = f.TargetX;
  const std::int32_t rowBefore = f.HorseY;
  if (c.ticksBefore > 0) {
    g.pressButton();
    g.tick(c.ticksBefore);
  }
  g.desktop.changeScreen(c.after);
  const int work = c.after.workAreaHeight;
  expectCanvasesCover(g, c.after);

  if (c.ticksBefore == 0) {
    // Waiting: the opening scene is laid out afresh, as at the load.
    EXPECT_EQ(g.py(f.HorseY), work - 28);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.px(f.TargetX[i]), c.targets[i]) << i;
    EXPECT_EQ(shapeDifference(f.window(), {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}}), "");
    EXPECT_EQ(shapeDifference(g.f3().window(), {{12, c.targets[0], 0}, {12, c.targets[1], 0}, {12, c.targets[2], 0}}),
              "");
    expectButtonAt(g, work);
    ASSERT_TRUE(g.pressButton());
    EXPECT_EQ(f.PlayState, "") << "a press on the button starts the run";
    return;
  }

  // Under way: the run keeps its row and columns, and its next frame draws the button where Picture1 now is.
  EXPECT_EQ(f.HorseY, rowBefore);
  EXPECT_EQ(f.TargetX, columnsBefore);
  g.tick();
  expectButtonAt(g, work);
  ASSERT_TRUE(g.pressButton());
  EXPECT_EQ(f.PlayState, "s1") << "a press on the button during a run is a shot";

  // The run ends at the new right edge; Yes lays out the opening scene for the new screen.
  int ticks = c.ticksBefore + 1;
  for (; g.desktop.messageBoxes().size() < 2 && ticks < 1000; ++ticks) g.tick();
  ASSERT_EQ(g.desktop.messageBoxes().size(), 2u);
  EXPECT_EQ(ticks, c.after.width / 3 + 1) << "the first tick with the horse's left edge past the new right edge";
  EXPECT_EQ(g.py(f.HorseY), work - 28);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.px(f.TargetX[i]), c.targets[i]) << i;
  EXPECT_EQ(shapeDifference(f.window(), {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}}), "");
  expectButtonAt(g, work);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ScreenChange,
    ::testing::Values(Change{"GrownWhileWaiting", {1366, 900, 870, 19, 15}, 0, {339, 681, 1023}},
                      Change{"ShrunkWhileWaiting", {800, 600, 570, 19, 15}, 0, {198, 399, 600}},
                      Change{"PanelRaisedWhileWaiting", {1024, 768, 700, 19, 15}, 0, {255, 510, 768}},
                      Change{"GrownDuringARun", {1366, 900, 870, 19, 15}, 20, {339, 681, 1023}},
                      Change{"ShrunkDuringARun", {800, 600, 570, 19, 15}, 20, {198, 399, 600}},
                      Change{"PanelRemovedDuringARun", {1024, 768, 768, 19, 15}, 20, {255, 510, 768}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
