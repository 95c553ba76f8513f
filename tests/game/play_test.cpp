/*
 * Plays the game on a simulated desktop and checks scoring, the end of a run and the effect of
 * presses at particular moments. A test makes its own Game, presses the button or the horse, ticks
 * the clock, then reads Form1's fields and the window shapes. A run leaves PlayState "w" for the
 * empty state and takes a shot through "s1" and "s2". The horse moves 3 pixels a tick, and the
 * columns and tick counts in the tables follow from that step.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "rgn/mod_RGN_UserFunction.h"
#include "shell/frmMenu.h"
#include "tests/support/game.h"
#include "tests/support/sprites.h"

using namespace platform;
using testing_support::Game;
using testing_support::Placement;
using testing_support::shapeDifference;

namespace {

// Starts a run with the button and gallops until the horse's next step puts
// its left edge on the given pixel column.
void gallopUntilNextStepIs(Game& g, int column) {
  // For column 99 the loop stops with the horse at 96. There is no tick limit, so the column has
  // to be one the horse reaches before the run ends.
  g.pressButton();
  while (g.px(g.f1().HorseX) + 3 < column) g.tick();
}

// A left press on the horse whose shot starts with the horse at `column`,
// then the two ticks that start and resolve it; a failure says which step
// went wrong, for the caller to assert on.
::testing::AssertionResult shootFrom(Game& g, int column) {
  // The limit of 400 exceeds the 342 ticks a run takes on a 1024-pixel screen. The run must
  // already have been started, since in "w" the horse stands still.
  for (int ticks = 0; g.px(g.f1().HorseX) + 3 < column; ++ticks) {
    if (ticks == 400) return ::testing::AssertionFailure() << "the horse never reached column " << column;
    g.tick();
  }
  if (g.px(g.f1().HorseX) + 3 != column) {
    return ::testing::AssertionFailure() << "column " << column << " is not on the 3-pixel grid";
  }
  if (!g.pressHorse()) return ::testing::AssertionFailure() << "the press at column " << column << " missed the horse";
  g.tick();
  if (g.f1().PlayState != "s2") {
    return ::testing::AssertionFailure() << "no shot started from column " << column << ": PlayState \""
                                         << g.f1().PlayState << "\"";
  }
  g.tick();
  if (!g.f1().PlayState.empty()) {
    return ::testing::AssertionFailure() << "the shot from column " << column << " was not resolved: PlayState \""
                                         << g.f1().PlayState << "\"";
  }
  return ::testing::AssertionSuccess();
}

// The name of a row of cases, for the test's own name.
template <class Case>
std::string rowName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

struct Distance {
  const char* name;
  int distance;  // px from the target's left edge to the shot
  int points;
  int arrowY;  // px
  int broken;
};
void PrintTo(const Distance& c, std::ostream* os) { *os << c.name; }

class Scoring : public ::testing::TestWithParam<Distance> {};

TEST_P(Scoring, ByTheDistanceFromTheTargetsEdge) {
  const Distance& c = GetParam();
  Game g;
  const int target = g.px(g.f1().TargetX[0]);  // 255
  g.pressButton();
  // A shot starts 30 pixels right of the horse, so for a distance of 12 the column is 255 + 12 -
  // 30 = 237, and the arrow sticks at 264, 3 pixels left of the shot at 267.
  ASSERT_TRUE(shootFrom(g, target + c.distance - 30));
  Form1& f = g.f1();
  EXPECT_EQ(f.Score, c.points);
  EXPECT_EQ(f.ArrowCount, 1);
  EXPECT_EQ(g.px(f.ArrowX[0]), target + c.distance - 3);
  EXPECT_EQ(g.py(f.ArrowY[0]), c.arrowY);
  EXPECT_EQ(f.TargetBroken[0], c.broken);
  EXPECT_EQ(f.TargetBroken[1] + f.TargetBroken[2], 0);
  // The target window holds the target (or its halves) and the arrow where it stuck.
  std::vector<Placement> shape;
  for (int i = 0; i < 3; ++i) {
    const int x = g.px(f.TargetX[i]);
    if (f.TargetBroken[i]) {
      shape.push_back({13, x - 5, 0});
      shape.push_back({14, x + 5, 0});
    } else {
      shape.push_back({12, x, 0});
    }
  }
  shape.push_back({15, target + c.distance - 3, c.arrowY});
  EXPECT_EQ(shapeDifference(g.f3().window(), shape), "");
}

// Distances go in steps of 3, because the horse's columns, the target at 255 and the shot's offset
// of 30 all lie on the 3-pixel grid. Both edges are misses, yet the arrow is still counted and
// stands at height 0.
const Distance kDistances[] = {
    {"OnTheLeftEdgeMisses", 0, 0, 0, 0},
    {"At3", 3, 10, 8, 0},
    {"At6", 6, 10, 8, 0},
    {"At9BesideTheCentre", 9, 20, 8, 0},
    {"At12TheCentre", 12, 30, 0, 1},
    {"At15BesideTheCentre", 15, 20, 8, 0},
    {"At18", 18, 10, 8, 0},
    {"At21", 21, 10, 8, 0},
    {"OnTheRightEdgeMisses", 24, 0, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Distances, Scoring, ::testing::ValuesIn(kDistances), rowName<Distance>);

struct Shots {
  const char* name;
  // In rising order and at least 6 apart: once a shot from 750 is resolved the horse is at 753, so
  // 756 is the next column a shot can start from.
  std::vector<int> shots;  // horse columns at the shot starts
  const char* message;
};
void PrintTo(const Shots& c, std::ostream* os) { *os << c.name; }

class EndOfRunMessage : public ::testing::TestWithParam<Shots> {};

TEST_P(EndOfRunMessage, GivesTheScoreThenAsksToTryAgain) {
  const Shots& c = GetParam();
  Game g;
  g.pressButton();
  for (int column : c.shots) ASSERT_TRUE(shootFrom(g, column));
  g.desktop.answerMessageBox(vbNo);
  g.tick(400);
  ASSERT_EQ(g.desktop.messageBoxes().size(), 2u);
  EXPECT_EQ(g.desktop.messageBoxes()[0].text, c.message);
  EXPECT_EQ(g.desktop.messageBoxes()[0].style, vbOKOnly);
  EXPECT_EQ(g.desktop.messageBoxes()[1].text, "もう一回挑戦します？");
  EXPECT_EQ(g.desktop.messageBoxes()[1].style, vbYesNo);
  EXPECT_TRUE(g.system.ended()) << "No ends the program";
}

// The perfect-score text belongs to exactly 90, here three centres of 30. A fourth shot from 759
// lands 21 pixels into the target at 768 and adds 10, which gives the plain text for 100.
INSTANTIATE_TEST_SUITE_P(Runs, EndOfRunMessage,
                         ::testing::Values(Shots{"NoShots", {}, "0点です。"},
                                           Shots{"ThreeCentres", {237, 492, 750}, "100点満点！完璧です。"},
                                           Shots{"ThreeCentresAndAnotherHit", {237, 492, 750, 759}, "100点です。"},
                                           Shots{"OneBesideTheCentre", {240}, "20点です。"}),
                         rowName<Shots>);

struct Edge {
  const char* name;
  int width;
  int lastTick;
  int widthAfterTenTicks = 0;  // the screen changes size mid-run when set
};
void PrintTo(const Edge& c, std::ostream* os) { *os << c.name; }

class EndOfRunTime : public ::testing::TestWithParam<Edge> {};

TEST_P(EndOfRunTime, ComesWhenTheHorsesLeftEdgeHasPassedTheScreen) {
  const Edge& c = GetParam();
  Game g({c.width, 768, 738, 19, 15});
  g.pressButton();
  int ticks = 0;
  while (g.desktop.messageBoxes().empty() && ticks < 1000) {
    if (ticks == 10 && c.widthAfterTenTicks) g.desktop.settings().width = c.widthAfterTenTicks;
    g.tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, c.lastTick);
  EXPECT_FALSE(g.f1().Timer1.Enabled());
}

// The horse has to be past the edge, not on it: 342 * 3 = 1026 passes 1024, but a 1026-pixel
// screen needs 1029. At 600, tick 200 only reaches the edge and tick 201 passes it with 603.
INSTANTIATE_TEST_SUITE_P(Screens, EndOfRunTime,
                         ::testing::Values(Edge{"Width1024", 1024, 342},
                                           Edge{"Width1026TheHorseExactlyAtTheEdgeGoesOn", 1026, 343},
                                           // The screen is read at each use, not the form's width from the load.
                                           Edge{"ShrunkTo600MidRun", 1024, 201, 600},
                                           Edge{"GrownTo1500MidRun", 1024, 501, 1500}),
                         rowName<Edge>);

TEST(EndOfRun, YesRestoresTheOpeningSceneAndKeepsTheColour) {
  Game g;
  g.desktop.chooseMenu({"色", "赤"});
  g.pressButton(vbRightButton);
  g.pressButton();
  ASSERT_TRUE(shootFrom(g, 237));
  g.tick(400);
  ASSERT_EQ(g.desktop.messageBoxes().size(), 2u);
  Form1& f = g.f1();
  EXPECT_EQ(f.PlayState, "w");
  EXPECT_EQ(f.Score, 0);
  EXPECT_EQ(f.HorseX, 0);
  EXPECT_EQ(f.ArrowCount, 0);
  EXPECT_EQ(f.TargetBroken[0], 0);
  const int work = 738;
  EXPECT_EQ(shapeDifference(f.window(), {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}}), "");
  EXPECT_EQ(shapeDifference(g.f3().window(), {{12, 255, 0}, {12, 510, 0}, {12, 768, 0}}), "");
  // The restart doesn't reset the gallop frame, so the value is read here instead of being
  // expected to be 0.
  const int frame = f.GallopFrame;
  g.tick(50);
  EXPECT_EQ(f.HorseX, 0) << "nothing moves until a press";
  EXPECT_EQ(f.GallopFrame, frame);
  EXPECT_EQ(f.BackColor(), RGB(128, 0, 0));
  const auto [x, y] = g.horsePoint();
  // The composed pixel has red in its high byte, whereas RGB(128, 0, 0) has it in the low byte, so
  // the same dark red reads 0x800000 here.
  EXPECT_EQ(g.desktop.compose().at(x, y), 0x800000u);
}

TEST(Presses, AHorsePressInsideTheGallopFrameIsActedOnInTheSameTick) {
  Game g;
  gallopUntilNextStepIs(g, 99);
  const auto [x, y] = g.horsePoint(1);
  // The press waits until the tick shows its gallop frame. It sets "s1" there, before the tick
  // looks at PlayState, so the shot starts at once.
  g.desktop.queuePress(x, y, vbLeftButton);
  g.tick();
  EXPECT_EQ(g.f1().PlayState, "s2") << "the shot started in the tick whose frame took the press";
  EXPECT_EQ(g.px(g.f1().ShotX), 99 + 30);
  EXPECT_EQ(g.f2().window().x(), 99 + 34) << "the shot line stands 4 px right of the shot";
}

TEST(Presses, AHorsePressInsideTheResolutionsFrameIsLost) {
  Game g;
  gallopUntilNextStepIs(g, 99);
  g.pressHorse();
  g.tick();  // the shot starts
  const auto [x, y] = g.horsePoint(1);
  // The press does set "s1" while the target frame is shown, but the resolution clears PlayState
  // afterwards, so the request is dropped.
  g.desktop.queuePress(x, y, vbLeftButton, 0, 1);  // past the gallop frame, into the target frame
  g.tick();
  EXPECT_EQ(g.f1().PlayState, "");
  EXPECT_EQ(g.f1().ArrowCount, 1);
  g.tick(3);
  EXPECT_EQ(g.f1().ArrowCount, 1) << "no second shot came of it";
}

TEST(Presses, AHorsePressDuringTheFlightStartsTheShotAfresh) {
  Game g;
  gallopUntilNextStepIs(g, 99);
  g.pressHorse();
  g.tick();
  EXPECT_EQ(g.f1().PlayState, "s2");
  // This press puts "s2" back to "s1", so the first shot, at 129, is never resolved. The next tick
  // moves the horse to 102 and starts a new one at 132.
  g.pressHorse();
  EXPECT_EQ(g.f1().PlayState, "s1");
  g.pressButton();  // ignored during a shot
  EXPECT_EQ(g.f1().PlayState, "s1");
  g.tick();
  EXPECT_EQ(g.px(g.f1().ShotX), 102 + 30);
  g.pressButton();
  EXPECT_EQ(g.f1().PlayState, "s2");
  g.tick();
  EXPECT_EQ(g.f1().ArrowCount, 1) << "only the shot that was resolved left an arrow";
  EXPECT_EQ(g.px(g.f1().ArrowX[0]), 102 + 30 - 3);
  EXPECT_EQ(g.f2().window().x(), 1024) << "the line is off the screen again";
}

struct WaitingPress {
  const char* name;
  bool onHorse;
  int button;
  int horseMoves;  // px
};
void PrintTo(const WaitingPress& c, std::ostream* os) { *os << c.name; }

class PressesWhileWaiting : public ::testing::TestWithParam<WaitingPress> {};

TEST_P(PressesWhileWaiting, RightAndMiddlePressesGiveOneTick) {
  const WaitingPress& c = GetParam();
  Game g;
  g.desktop.dismissMenu();
  const int frame = g.f1().GallopFrame;
  c.onHorse ? g.pressHorse(c.button) : g.pressButton(c.button);
  // The press switches the timer on but leaves PlayState at "w", and a tick in that state doesn't
  // switch it on again, so 20 ticks move the horse once at most.
  g.tick(20);
  EXPECT_EQ(g.px(g.f1().HorseX), c.horseMoves);
  EXPECT_EQ(g.f1().PlayState, "w");
  EXPECT_FALSE(g.f1().Timer1.Enabled());
  if (c.horseMoves) {
    EXPECT_EQ(shapeDifference(g.f1().window(), {{frame + 1, 3, 710}, {16, 9, 710 - 10}, {0, 0, 698}}), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Presses, PressesWhileWaiting,
                         ::testing::Values(WaitingPress{"RightOnTheHorse", true, vbRightButton, 3},
                                           WaitingPress{"RightOnTheButton", false, vbRightButton, 3},
                                           WaitingPress{"MiddleOnTheHorse", true, vbMiddleButton, 3},
                                           WaitingPress{"MiddleOnTheButton", false, vbMiddleButton, 0}),
                         rowName<WaitingPress>);

TEST(Presses, ALeftPressOnTheHorseWhileWaitingStartsTheRunWithAShot) {
  Game g;
  g.pressHorse();
  EXPECT_EQ(g.f1().PlayState, "s1");
  g.tick();
  EXPECT_EQ(g.f1().PlayState, "s2");
  EXPECT_EQ(g.px(g.f1().ShotX), 3 + 30);
}

TEST(Presses, ARunHoldsAtMostAHundredArrows) {
  Game g;
  g.pressButton();
  // A shot takes two ticks, one to start and one to resolve, so 100 arrows need 200. In 250 ticks
  // the horse covers 750 pixels, short of the 1024 it must pass to end the run and reset the
  // count. The button press in between is ignored during a shot.
  for (int i = 0; i < 250 && g.desktop.messageBoxes().empty(); ++i) {
    g.f1().PlayState.empty() ? g.pressHorse() : g.pressButton();
    g.tick();
  }
  EXPECT_EQ(g.f1().ArrowCount, 100);
  g.pressHorse();
  g.pressButton();
  EXPECT_EQ(g.f1().PlayState, "") << "no press requests a shot";
  g.tick(2);
  EXPECT_EQ(g.f1().ArrowCount, 100);
}

}  // namespace
