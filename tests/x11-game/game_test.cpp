// The game on a real X server: its windows, shapes, presses, ticks, menu and
// message boxes, read back through X and through what the harness's probe
// says, and its pixels against the headless desktop's for the same scenes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/shape.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "tests/support/game.h"
#include "tests/support/sprites.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11-game/scene_difference.h"
#include "tests/x11-game/sprite_rects.h"
#include "tests/x11/harnessed_game.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

struct Item {
  std::string kind, text;
  Rect at;
};

class RealGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() && game) ADD_FAILURE() << "the game said:\n" << game->said();
  }

  void start(const std::vector<std::string>& environment = {}) {
    game = std::make_unique<HarnessedGame>(KAKEMATO_GAME_HARNESS, environment);
    ASSERT_TRUE(game->open(x));
    horse = game->horse;
    line = game->shotLine;
    targets = game->targets;
    ASSERT_TRUE(waitFor([&] { return x.viewable(horse) && x.viewable(targets); }));
    const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
    work = area.size() >= 4 ? static_cast<int>(area[1] + area[3]) / scale : x.height() / scale;
  }

  int width() const { return x.width() / scale; }
  bool onScreen(const Rect& r) const {
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= x.width() &&
           r.y + r.height <= x.height();
  }
  static bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
  std::vector<testing_support::Placement> resting() const {
    return {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}};
  }
  std::vector<testing_support::Placement> wholeTargets() const {
    const int w = width() * 15, q = w / 4, p = 45;
    return {{12, (q / p) * p / 15, 0}, {12, (q * 2 / p) * p / 15, 0}, {12, (q * 3 / p) * p / 15, 0}};
  }
  std::vector<Rect> horseShape(const std::vector<testing_support::Placement>& places) const {
    return within(spritesAt(places, scale), x.width(), work * scale);
  }
  void pressButton(int button = 1) { x.press(6 * scale, (work - 40 + 6) * scale, button); }

  // Presses a button of the message box last read, by the text on it.
  void answer(const std::string& text) { ASSERT_TRUE(game->answer(x, text)); }

  std::vector<Item> openMenu() {
    pressButton(3);
    return nextMenu();
  }
  // The items of the next menu the probe reports.
  std::vector<Item> nextMenu() {
    std::vector<Item> items;
    if (!game->waitLine("menu\t")) return items;
    while (auto l = game->line()) {
      const auto f = fields(*l);
      if (f.empty() || f[0] == "end") break;
      if (f[0] == "item" && f.size() >= 8) {
        items.push_back(
            {f[1], f.size() > 8 ? f[8] : "", {std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7])}});
      }
    }
    return items;
  }

  // Opens the menu and presses the items of path, a submenu's after its parent's.
  void choose(const std::vector<std::string>& path) {
    std::vector<Item> items = openMenu();
    for (const std::string& text : path) {
      auto found = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.text == text; });
      ASSERT_NE(found, items.end()) << text;
      const Item item = *found;
      x.press(item.at.x + item.at.width / 2, item.at.y + item.at.height / 2);
      if (item.kind == "submenu") items = nextMenu();
    }
  }

  // What the harness says of the game as the next press reached it.
  std::optional<Press> nextPress() {
    const auto l = game->waitLine("press\t");
    return l ? pressOf(*l) : std::nullopt;
  }

  // The server's time of the horse window's next shape: the input shape, copied from the bounding one once a frame.
  std::optional<xcb_timestamp_t> nextHorseShape() {
    auto event = x.waitEvent([&](const xcb_generic_event_t& e) {
      const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
      return (e.response_type & 0x7f) == x.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_INPUT &&
             n.affected_window == horse;
    });
    if (!event) return std::nullopt;
    return reinterpret_cast<const xcb_shape_notify_event_t*>(event.get())->server_time;
  }

  Display x;
  std::unique_ptr<HarnessedGame> game;
  xcb_window_t horse = 0, line = 0, targets = 0;
  int work = 0;
  int scale = 1;
};

TEST_F(RealGame, OpensWithItsThreeWindowsShapedLikeTheirSprites) {
  ASSERT_NO_FATAL_FAILURE(start());
  for (xcb_window_t w : {horse, line, targets}) {
    const auto state = x.atoms(w, "_NET_WM_STATE");
    // Above by the window manager's layer, or by the game where no window manager manages it.
    const auto listed = x.clients();
    const bool managed = std::find(listed.begin(), listed.end(), w) != listed.end();
    if (managed) {
      EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end()) << x.title(w);
    }
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end()) << x.title(w);
  }
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(horse) == horseShape(resting()); }))
      << toString(x.boundingShape(horse)) << "\nwanted " << toString(horseShape(resting()));
  EXPECT_EQ(x.inputShape(horse), horseShape(resting()));
  EXPECT_EQ(x.boundingShape(targets), spritesAt(wholeTargets()));
  EXPECT_EQ(x.inputShape(targets), spritesAt(wholeTargets()));
  // The shot line waits beyond the right edge: its window shows nothing, and stands on the screen, so that no
  // window manager has a reason to pull it back.
  EXPECT_TRUE(waitFor([&] { return !x.viewable(line) || x.boundingShape(line).empty(); }))
      << toString(x.boundingShape(line));
  EXPECT_TRUE(onScreen(x.geometry(line))) << toString({x.geometry(line)});
  // Each canvas's window covers its strip of the screen, and no more: the two never overlap.
  for (const xcb_window_t w : {horse, targets}) EXPECT_TRUE(onScreen(x.geometry(w))) << x.title(w);
  EXPECT_FALSE(overlap(x.geometry(horse), x.geometry(targets)))
      << toString({x.geometry(horse)}) << " and " << toString({x.geometry(targets)});
  EXPECT_LE(x.geometry(targets).height, 64);
  EXPECT_LE(x.geometry(horse).height, 64);

  // A press between the rider and the button falls through to a window below.
  const xcb_window_t below = x.createWindow({0, 0, x.width(), x.height()}, 0x00c000, "below");
  ASSERT_TRUE(waitFor([&] { return x.viewable(below); }));
  x.press(30, work - 45);
  auto event = x.waitEvent([&](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_BUTTON_PRESS; });
  ASSERT_TRUE(event);
  EXPECT_EQ(reinterpret_cast<const xcb_button_press_event_t*>(event.get())->event, below);
}

TEST_F(RealGame, TheButtonStartsARunThatStepsEvery60Ms) {
  ASSERT_NO_FATAL_FAILURE(start());
  x.selectShapeEvents(horse);
  pressButton();
  // Enough ticks that a drift as small as a tick handler's time shows through the delays of a busy machine.
  std::vector<xcb_timestamp_t> times;
  while (times.size() < 61) {
    const auto t = nextHorseShape();
    ASSERT_TRUE(t) << "no step after " << times.size();
    times.push_back(*t);
  }
  EXPECT_EQ(beatFault(times, 60), "");
}

TEST_F(RealGame, TheMenuShowsTheGamesCommandsAndExitEndsIt) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<Item> items = openMenu();
  std::vector<std::string> shown;
  shown.reserve(items.size());
  for (const Item& i : items) shown.push_back(i.kind + ":" + i.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"submenu:色", "separator:", "action:バージョン情報",
                                             "separator:", "action:終了"}));
  auto exit = std::find_if(items.begin(), items.end(), [](const Item& i) { return i.text == "終了"; });
  ASSERT_NE(exit, items.end());
  x.press(exit->at.x + exit->at.width / 2, exit->at.y + exit->at.height / 2);
  const auto status = game->wait();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(RealGame, ARunEndsWithTheScoreAndTheQuestion) {
  ASSERT_NO_FATAL_FAILURE(start());
  pressButton();
  ASSERT_EQ(game->nextMessageBox(40s), "0点です。");
  ASSERT_NO_FATAL_FAILURE(answer("OK"));
  ASSERT_EQ(game->nextMessageBox(20s), "もう一回挑戦します？");
  ASSERT_NO_FATAL_FAILURE(answer("Yes"));
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(horse) == horseShape(resting()); })) << "the opening scene is back";
  pressButton();
  ASSERT_EQ(game->nextMessageBox(40s), "0点です。");
  ASSERT_NO_FATAL_FAILURE(answer("OK"));
  ASSERT_EQ(game->nextMessageBox(20s), "もう一回挑戦します？");
  ASSERT_NO_FATAL_FAILURE(answer("No"));
  const auto status = game->wait();
  ASSERT_TRUE(status) << "still running after No";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The screen's pixels where the headless desktop shows a game window, once
// the display has painted them; empty when they agree.
std::string pixelDifference(Display& x, testing_support::Game& headless, int rows) {
  const auto composed = headless.desktop.compose();
  std::string difference;
  waitFor([&] {
    difference = sceneDifference(x.grab({0, 0, x.width(), rows}), composed, rows);
    return difference.empty();
  });
  return difference;
}

TEST_F(RealGame, ShowsTheSamePixelsAsTheHeadlessDesktop) {
  ASSERT_NO_FATAL_FAILURE(start());
  testing_support::Game headless({x.width(), x.height(), work, 19, 15});
  ASSERT_TRUE(waitFor([&] { return x.boundingShape(horse) == horseShape(resting()); }));
  EXPECT_EQ(pixelDifference(x, headless, x.height()), "");

  // Aimed at a centre hit on the first target: the shot starts with the horse 18 px before it.
  const int startAt = wholeTargets()[0].x - 18;
  x.selectShapeEvents(horse);
  pressButton();
  for (int step = 1; step * 3 <= startAt - 3; ++step) ASSERT_TRUE(nextHorseShape()) << step;
  x.press(startAt - 3 + 20, work - 28 + 14);  // the horse's body, one step before the shot
  // The press may come in during the frame of the step just seen, or a busy machine may hold it back a
  // tick or more: the headless run takes it where the real one did.
  const auto start = nextPress(), shot = nextPress();
  ASSERT_TRUE(start && shot) << "the press missed the horse";
  ASSERT_EQ(shot->playState, "") << "no shot was flying";
  headless.pressButton();
  // In the tick, it came in during the frame of the step that brought the horse there, and joined that frame's events.
  headless.replayShot(shot->horseX, shot->inTick);
  ASSERT_EQ(headless.px(headless.f1().HorseX), shot->horseX);
  ASSERT_NE(headless.f1().PlayState, "") << "the headless horse did not take the press";
  headless.tick(2);
  ASSERT_TRUE(waitFor([&] { return x.boundingShape(targets) != spritesAt(wholeTargets()); }));
  EXPECT_EQ(pixelDifference(x, headless, 40), "");
}

// A run with many shots: after each, the targets' window has the headless
// desktop's shape and the screen its pixels, however few of them the shot changed.
TEST_F(RealGame, ManyArrowsShowAsOnTheHeadlessDesktop) {
  ASSERT_NO_FATAL_FAILURE(start());
  testing_support::Game headless({x.width(), x.height(), work, 19, 15});
  ASSERT_TRUE(waitFor([&] { return x.boundingShape(horse) == horseShape(resting()); }));
  const auto headlessTargets = [&] {
    const platform::Window& w = headless.f3().window();
    std::vector<Rect> rects;
    for (const RECT& r : w.shape()->rects()) {
      rects.push_back({r.left + w.x(), r.top + w.y(), r.right - r.left, r.bottom - r.top});
    }
    return within(rects, x.width(), work);
  };
  x.selectShapeEvents(horse);
  pressButton();
  ASSERT_TRUE(nextPress()) << "the button missed";
  headless.pressButton();
  int step = 0;
  constexpr int kShots = 40;
  for (int shots = 0; shots < kShots; ++shots) {
    // Four steps apart: the last shot has landed, and the horse is where the last step put it.
    for (int i = 0; i < 4; ++i, ++step) ASSERT_TRUE(nextHorseShape()) << step;
    x.press(3 * step + 20, work - 28 + 14);
    const auto shot = nextPress();
    ASSERT_TRUE(shot) << "shot " << shots << " missed the horse";
    headless.replayShot(shot->horseX, shot->inTick);
    ASSERT_EQ(headless.px(headless.f1().HorseX), shot->horseX);
  }
  headless.tick(2);
  ASSERT_GE(headless.f1().ArrowCount, kShots - 2);
  const std::vector<Rect> wanted = headlessTargets();
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(targets) == wanted; }))
      << toString(x.boundingShape(targets)) << "\nwanted " << toString(wanted);
  EXPECT_EQ(x.inputShape(targets), wanted);
  EXPECT_EQ(pixelDifference(x, headless, 40), "");
  EXPECT_FALSE(overlap(x.geometry(horse), x.geometry(targets)));
}

// Over a window of another colour, every pixel of the horse window's shape
// shows the silhouette's colour: those that came into the shape as the horse
// galloped, as its pixel window grew, and those whose colour changed under it.
TEST_F(RealGame, TheGallopingHorseShowsItsColourInAllOfItsShape) {
  ASSERT_NO_FATAL_FAILURE(start());
  const xcb_window_t below = x.createWindow({0, 0, x.width(), x.height()}, 0x00c000, "below");
  ASSERT_TRUE(waitFor([&] { return x.viewable(below); }));
  x.selectShapeEvents(horse);
  pressButton();
  // Past the first 128 pixels, which the horse's pixel window starts with.
  for (int step = 1; step <= 60; ++step) ASSERT_TRUE(nextHorseShape()) << step;
  // The menu pauses the run; the colour changes, and the run goes on.
  ASSERT_NO_FATAL_FAILURE(choose({"色", "赤"}));
  for (int step = 1; step <= 3; ++step) ASSERT_TRUE(nextHorseShape()) << step;

  // Paused again, the horse stands still where the menu does not cover it.
  const std::vector<Item> items = openMenu();
  ASSERT_FALSE(items.empty());
  // The menu with its frame, and the button's own red box.
  int left = x.width(), top = x.height(), right = 0, bottom = 0;
  for (const Item& i : items) {
    left = std::min(left, i.at.x - 8);
    top = std::min(top, i.at.y - 8);
    right = std::max(right, i.at.x + i.at.width + 8);
    bottom = std::max(bottom, i.at.y + i.at.height + 8);
  }
  const auto covered = [&](int px, int py) {
    return px < 20 || (px >= left && px < right && py >= top && py < bottom);
  };
  std::string wrong;
  const bool same = waitFor([&] {
    wrong.clear();
    int checked = 0;
    const Image shown = x.grabScreen();
    for (const Rect& r : x.boundingShape(horse)) {
      for (int py = r.y; py < r.y + r.height && wrong.empty(); ++py) {
        for (int px = r.x; px < r.x + r.width; ++px) {
          if (covered(px, py) || px >= shown.width || py >= shown.height) continue;
          ++checked;
          if (shown.at(px, py) == 0x800000u) continue;
          std::ostringstream out;
          out << "at " << px << "," << py << " shown " << std::hex << shown.at(px, py);
          wrong = out.str();
          break;
        }
      }
    }
    if (wrong.empty() && checked < 300) wrong = "too few horse pixels";
    return wrong.empty();
  });
  EXPECT_TRUE(same) << wrong;
}

TEST_F(RealGame, AtScaleTwoShapesStayPixelExact) {
  scale = 2;
  ASSERT_NO_FATAL_FAILURE(start({"QT_SCALE_FACTOR=2"}));
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(horse) == horseShape(resting()); }))
      << toString(x.boundingShape(horse)) << "\nwanted " << toString(horseShape(resting()));
  EXPECT_EQ(x.boundingShape(targets), spritesAt(wholeTargets(), 2));
  const auto tip = wholeTargets()[0];
  EXPECT_EQ(x.pixel(2 * (tip.x + 12), 2 * 1), testing_support::spritePicture(12).at(12, 1));
  EXPECT_EQ(x.pixel(2 * (tip.x + 12) + 1, 2 * 1 + 1), testing_support::spritePicture(12).at(12, 1));
}

}  // namespace
