// kakemato.exe's back end under Wine on a real X server, where every window
// of the program is one X window whose SHAPE is its window region: the shapes
// against the headless desktop's, presses through the shapes, the beat of
// the gallop as the X server timed it, a shot, the end-of-run boxes, the menu
// and the version dialog, and every Japanese text drawn with real glyphs.
// Runs the harness (harness.cpp, KAKEMATO_WINE_HARNESS) through
// KAKEMATO_WINE (scripts/windows/wine); run-wine-tests sets the display up.
// The installed game's tests (InstalledGame) run the program the installer put
// in place instead, started from its Start-menu entry (test-install --play).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "tests/support/game.h"
#include "tests/support/sprites.h"
#include "tests/x11-game/scene_difference.h"
#include "tests/x11-game/sprite_rects.h"
#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct Line {
  std::vector<std::string> fields;
  Rect at() const {
    // The last four numbers before a text, or the last four.
    const std::size_t n = fields.size();
    const std::size_t from = fields[0] == "item" ? 4 : fields[0] == "label" ? 3 : fields[0] == "button" ? 3 : 1;
    if (n < from + 4) return {};
    return {std::stoi(fields[from]), std::stoi(fields[from + 1]), std::stoi(fields[from + 2]),
            std::stoi(fields[from + 3])};
  }
  const std::string& text() const {
    static const std::string none;
    if (fields[0] == "item") return fields.size() > 8 ? fields[8] : none;
    return fields.size() > 1 ? fields[1] : none;
  }
};

// The distinct glyph shapes in the dark ink of an area: columns of ink split at the columns without,
// each part compared whole. A text drawn with boxes for missing glyphs has one shape, repeated.
int distinctGlyphs(const Image& image) {
  const auto inked = [&](int x, int y) {
    const std::uint32_t p = image.at(x, y);
    return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 110;
  };
  std::set<std::string> shapes;
  std::string current;
  for (int x = 0; x <= image.width; ++x) {
    std::string column;
    bool any = false;
    for (int y = 0; x < image.width && y < image.height; ++y) {
      const bool ink = inked(x, y);
      column += ink ? '#' : '.';
      any = any || ink;
    }
    if (any) {
      current += column + "|";
    } else if (!current.empty()) {
      shapes.insert(current);
      current.clear();
    }
  }
  return static_cast<int>(shapes.size());
}

class WineGame : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() && game) {
      std::string said;
      for (const auto& l : game->seen()) said += "  " + l + "\n";
      ADD_FAILURE() << "the game said:\n" << said;
    }
  }

  void start() {
    game = std::make_unique<Program>(std::vector<std::string>{env("KAKEMATO_WINE"), env("KAKEMATO_WINE_HARNESS")});
    const auto ready = game->waitLine("ready", 60s);
    ASSERT_TRUE(ready) << "the harness did not start";
    const auto f = fields(*ready);
    ASSERT_GE(f.size(), 6u);
    width = std::stoi(f[1]);
    height = std::stoi(f[2]);
    work = std::stoi(f[3]);
    timerKind = f[5];
    scale = std::stoi(f[4]);
    // The pass at 192 dpi runs the scale's own test alone.
    if (scale != 1 && !atScale) GTEST_SKIP() << "at scale " << scale;
    pid = static_cast<std::uint32_t>(game->pid());
    ASSERT_TRUE(waitFor([&] {
      horse = find("Form1");
      targets = find("Form3");
      return horse && targets && x.viewable(horse) && x.viewable(targets);
    }));
  }

  // The viewable window of the game with that title, managed or not; 0 when none. Before the
  // game's process is known (pid 0), of any process.
  xcb_window_t find(const std::string& title, bool viewable = true) {
    std::vector<xcb_window_t> open = x.children(x.root());
    for (std::size_t i = 0; i < open.size(); ++i) {
      const xcb_window_t w = open[i];
      if (x.title(w) == title && (pid == 0 || x.pid(w) == pid) && (!viewable || x.viewable(w))) return w;
      // A window manager's frame holds the window it manages.
      if (i < 4096) {
        for (xcb_window_t c : x.children(w)) open.push_back(c);
      }
    }
    return 0;
  }

  testing_support::Game headless() const { return testing_support::Game({width, height, work, 19, 15}); }

  // A canvas's shape on the headless desktop, in screen pixels, as much as the screen shows.
  std::vector<Rect> shapeOf(const platform::Window& w) const {
    std::vector<Rect> rects;
    for (const RECT& r : w.shape()->rects())
      rects.push_back({r.left + w.x(), r.top + w.y(), r.right - r.left, r.bottom - r.top});
    return within(rects, width, height);
  }
  std::vector<Rect> shown(xcb_window_t w) { return normalised(x.boundingShape(w)); }

  void pressButton(int button = 1) { x.press(6, work - 40 + 6, button); }

  std::optional<xcb_timestamp_t> nextHorseShape() {
    auto event = x.waitEvent([&](const xcb_generic_event_t& e) {
      const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
      return (e.response_type & 0x7f) == x.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_BOUNDING &&
             n.affected_window == horse;
    });
    if (!event) return std::nullopt;
    return reinterpret_cast<const xcb_shape_notify_event_t*>(event.get())->server_time;
  }

  // The next block the harness says of a native thing: its head and the lines up to "end".
  std::vector<Line> next(const std::string& kind, std::chrono::milliseconds timeout = 20s) {
    std::vector<Line> block;
    const auto head = game->waitLine(kind + "\t", timeout);
    if (!head) return block;
    block.push_back({fields(*head)});
    while (auto l = game->line()) {
      Line line{fields(*l)};
      if (line.fields.empty() || line.fields[0] == "end") break;
      block.push_back(line);
    }
    return block;
  }
  static const Line* withText(const std::vector<Line>& block, const std::string& kind, const std::string& text) {
    for (const Line& l : block) {
      std::string t = l.text();
      std::erase(t, '&');
      if (l.fields[0] == kind && t == text) return &l;
    }
    return nullptr;
  }
  void pressAt(const Line* line) {
    ASSERT_TRUE(line) << "nothing to press";
    const Rect r = line->at();
    x.press(r.x + r.width / 2, r.y + r.height / 2);
  }

  // A box's text, drawn: its glyphs, waited for until as many as wanted show, since a box
  // that has just mapped may still be painting its text.
  int glyphsOf(const Rect& r, int wanted) {
    int glyphs = 0;
    waitFor([&] { return (glyphs = distinctGlyphs(x.grab(r))) >= wanted; }, 5s);
    return glyphs;
  }

  struct Press {
    int button = 0, x = 0, y = 0, horseX = 0;
    bool inTick = false;
    std::string playState;
  };

  std::optional<Press> nextPress() {
    const auto l = game->waitLine("press\t");
    if (!l) return std::nullopt;
    const auto f = fields(*l);
    Press p{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), f[5] == "in-tick", ""};
    if (f.size() > 6) p.playState = f[6];
    return p;
  }

  std::vector<testing_support::Placement> resting() const {
    return {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}};
  }
  std::vector<testing_support::Placement> wholeTargets() const {
    const int w = width * 15, q = w / 4, p = 45;
    return {{12, (q / p) * p / 15, 0}, {12, (q * 2 / p) * p / 15, 0}, {12, (q * 3 / p) * p / 15, 0}};
  }

  Display x;
  std::unique_ptr<Program> game;
  std::uint32_t pid = 0;
  xcb_window_t horse = 0, targets = 0;
  int width = 0, height = 0, work = 0;  // design pixels
  int scale = 1;
  bool atScale = false;  // a test of its own scale
  std::string timerKind;
};

// At 192 dpi (run-wine-tests' last pass), a design pixel is a square of 2 x 2 device pixels:
// the windows' shapes are the sprites' scaled, and their pixels the sprites'.
TEST_F(WineGame, AtScaleTwoShapesAndPixelsStayExact) {
  atScale = true;
  ASSERT_NO_FATAL_FAILURE(start());
  if (scale != 2) GTEST_SKIP() << "run at 192 dpi to test the scale";
  const std::vector<Rect> wanted = scaled(within(spritesAt(resting()), width, work), 2);
  EXPECT_TRUE(waitFor([&] { return shown(horse) == wanted; }))
      << toString(shown(horse)) << "\nwanted " << toString(wanted);
  EXPECT_EQ(shown(targets), scaled(spritesAt(wholeTargets()), 2));
  const auto tip = wholeTargets()[0];
  const std::uint32_t colour = testing_support::spritePicture(12).at(12, 1);
  EXPECT_TRUE(waitFor([&] { return x.pixel(2 * (tip.x + 12), 2 * 1) == colour; }));
  EXPECT_EQ(x.pixel(2 * (tip.x + 12) + 1, 2 * 1 + 1), colour);
  // A press on the button, in device pixels, reaches the game as a press in its own.
  x.press(2 * 6 + 1, 2 * (work - 40 + 6) + 1);
  const auto p = nextPress();
  ASSERT_TRUE(p) << "the press missed the button";
  EXPECT_EQ(p->x, 6);
  EXPECT_EQ(p->y, work - 40 + 6);
}

TEST_F(WineGame, OpensWithTheHeadlessDesktopsShapesAndLetsPressesThrough) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  EXPECT_EQ(timerKind, "high-resolution");
  testing_support::Game h = headless();
  const std::vector<Rect> horseWanted = shapeOf(h.f1().window()), targetsWanted = shapeOf(h.f3().window());
  EXPECT_EQ(horseWanted, within(spritesAt(resting()), width, work));
  EXPECT_TRUE(waitFor([&] { return shown(horse) == horseWanted; }))
      << toString(shown(horse)) << "\nwanted " << toString(horseWanted);
  EXPECT_EQ(shown(targets), targetsWanted);
  EXPECT_EQ(targetsWanted, spritesAt(wholeTargets()));
  // The shot line, parked beyond the right edge, shows nothing.
  const xcb_window_t line = find("Form2", false);
  EXPECT_TRUE(!line || !x.viewable(line) || shown(line).empty()) << toString(shown(line));
  // Each canvas's window covers its strip, no more.
  EXPECT_LE(x.geometry(horse).height, 64);
  EXPECT_LE(x.geometry(targets).height, 64);

  // A press between the rider and the button reaches the window below; one on the button does not.
  const xcb_window_t below = x.createWindow({0, 0, x.width(), x.height()}, 0x00c000, "below");
  ASSERT_TRUE(waitFor([&] { return x.viewable(below); }));
  // Under the game, as Windows keeps an ordinary window under topmost ones: without a window
  // manager, Wine leaves a new X window above its own.
  const std::uint32_t under = XCB_STACK_MODE_BELOW;
  xcb_configure_window(x.connection(), below, XCB_CONFIG_WINDOW_STACK_MODE, &under);
  x.sync();
  const auto pressOn = [&](int px, int py) -> xcb_window_t {
    x.press(px, py);
    auto event =
        x.waitEvent([](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_BUTTON_PRESS; }, 3s);
    return event ? reinterpret_cast<const xcb_button_press_event_t*>(event.get())->event : 0;
  };
  EXPECT_EQ(pressOn(30, work - 45), below);
  EXPECT_EQ(pressOn(width / 2, 40), below);  // under the targets' strip, between the targets
  pressButton();
  EXPECT_TRUE(game->waitLine("press\t", 5s)) << "a press on the button did not reach the game";
}

TEST_F(WineGame, TheButtonStartsARunThatStepsEvery60Ms) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  x.selectShapeEvents(horse);
  pressButton();
  std::vector<xcb_timestamp_t> times;
  while (times.size() < 61) {
    const auto t = nextHorseShape();
    ASSERT_TRUE(t) << "no step after " << times.size();
    times.push_back(*t);
  }
  EXPECT_EQ(beatFault(times, 60), "");
  std::ostringstream gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps << times[i] - times[i - 1] << ' ';
  RecordProperty("gaps", gaps.str());
  std::cout << "server-time gaps (ms): " << gaps.str() << "\n";
}

// Aimed at the centre of each target in turn, until a shot hits one: the shot
// leaves from the horse 18 px before the centre, and a press on the horse as
// it steps there comes during that step (in-tick) and shoots in it, or comes
// later and shoots a step on. The headless desktop takes each press where the
// real program did, and both then show the same.
TEST_F(WineGame, AShotHitsTheCentreAsOnTheHeadlessDesktop) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  testing_support::Game h = headless();
  x.selectShapeEvents(horse);
  pressButton();
  ASSERT_TRUE(nextPress()) << "the button missed";
  h.pressButton();
  int step = 0;
  bool centred = false;
  for (const auto& target : wholeTargets()) {
    if (centred) break;
    const int startAt = target.x - 18;
    for (; step * 3 < startAt; ++step) ASSERT_TRUE(nextHorseShape()) << step;
    x.press(startAt + 20, work - 28 + 14);  // the horse's body
    const auto shot = nextPress();
    ASSERT_TRUE(shot) << "the press missed the horse";
    ASSERT_EQ(shot->playState, "") << "a shot was flying";
    h.replayShot(shot->horseX, shot->inTick);
    ASSERT_EQ(h.px(h.f1().HorseX), shot->horseX);
    centred = shot->inTick && shot->horseX == startAt;
    RecordProperty("shot" + std::to_string(target.x), shot->inTick ? "in-tick" : "between-ticks");
  }
  h.tick(2);
  EXPECT_TRUE(centred) << "no press came in the step of a centre hit";
  if (centred) {
    EXPECT_GE(h.f1().Score, 30) << "the headless shot was no centre hit";
  }
  const std::vector<Rect> wanted = shapeOf(h.f3().window());
  EXPECT_TRUE(waitFor([&] { return shown(targets) == wanted; }))
      << toString(shown(targets)) << "\nwanted " << toString(wanted);
  const auto composed = h.desktop.compose();
  std::string difference;
  waitFor([&] { return (difference = sceneDifference(x.grab({0, 0, width, 40}), composed, 40)).empty(); }, 5s);
  EXPECT_EQ(difference, "");
}

TEST_F(WineGame, ARunEndsWithTheScoreAndTheQuestionYesRestoresNoEnds) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  const std::vector<Rect> opening = shapeOf(headless().f1().window());
  for (const std::string answer : {"Yes", "No"}) {
    // A press that comes while the last run's end still runs is the game's, and starts nothing.
    for (int tries = 0; tries < 5; ++tries) {
      pressButton();
      const auto p = nextPress();
      ASSERT_TRUE(p) << "the press missed the button";
      if (p->playState == "w") break;
      ASSERT_TRUE(game->waitLine("tick\t")) << "the tick that took the press did not end";
    }
    auto box = next("msgbox", 60s);
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(box[0].text(), "Kakemato");
    const Line* text = withText(box, "label", "0点です。");
    ASSERT_TRUE(text) << "no score";
    EXPECT_GE(glyphsOf(text->at(), 4), 4) << "the score's glyphs are missing";
    const Line* ok = withText(box, "button", "OK");
    ASSERT_TRUE(ok);
    ASSERT_NO_FATAL_FAILURE(pressAt(ok));
    box = next("msgbox");
    ASSERT_FALSE(box.empty());
    text = withText(box, "label", "もう一回挑戦します？");
    ASSERT_TRUE(text) << "no question";
    EXPECT_GE(glyphsOf(text->at(), 6), 6) << "the question's glyphs are missing";
    const Line* button = withText(box, "button", answer);
    ASSERT_TRUE(button) << answer;
    ASSERT_NO_FATAL_FAILURE(pressAt(button));
    if (std::string(answer) == "Yes") {
      EXPECT_TRUE(waitFor([&] { return shown(horse) == opening; })) << "the opening scene is back";
    }
  }
  const auto status = game->wait(30s);
  ASSERT_TRUE(status) << "still running after No";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST_F(WineGame, TheMenuItsColoursTheVersionDialogAndExit) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  pressButton(3);
  auto menu = next("menu");
  ASSERT_FALSE(menu.empty());
  std::vector<std::string> items;
  for (std::size_t i = 1; i < menu.size(); ++i) items.push_back(menu[i].fields[1] + ":" + menu[i].text());
  EXPECT_EQ(items, (std::vector<std::string>{"submenu:色", "separator:", "action:バージョン情報",
                                             "separator:", "action:終了"}));
  EXPECT_GE(glyphsOf(menu[0].at(), 6), 6) << "the menu's glyphs are missing";
  // A press elsewhere closes it without a choice, and the game takes presses again.
  x.press(width / 2, height / 2);
  // The game restarts its timer once the pop-up call returns: one tick, in the waiting state.
  ASSERT_TRUE(game->waitLine("tick\t")) << "the menu did not close when pressed beside";
  pressButton(3);
  menu = next("menu");
  ASSERT_FALSE(menu.empty()) << "no menu after the one closed";
  if (const char* shots = std::getenv("KAKEMATO_WINE_SHOTS")) {
    writePng(x.grabScreen(), std::string(shots) + "/menu-" + env("KAKEMATO_WINE_DESKTOP") + ".png");
  }
  // The colour: 赤 turns the silhouette dark red.
  ASSERT_NO_FATAL_FAILURE(pressAt(withText(menu, "item", "色")));
  auto colours = next("menu");
  ASSERT_NE(withText(colours, "item", "赤"), nullptr);
  ASSERT_NO_FATAL_FAILURE(pressAt(withText(colours, "item", "赤")));
  const Rect body{20, work - 28 + 14, 1, 1};
  EXPECT_TRUE(waitFor([&] { return x.pixel(body.x, body.y) == 0x800000u; })) << std::hex << x.pixel(body.x, body.y);

  // The version dialog: its texts, its fonts, and OK closes it.
  pressButton(3);
  menu = next("menu");
  ASSERT_NE(withText(menu, "item", "バージョン情報"), nullptr);
  ASSERT_NO_FATAL_FAILURE(pressAt(withText(menu, "item", "バージョン情報")));
  const auto dialog = next("window");
  ASSERT_FALSE(dialog.empty());
  EXPECT_EQ(dialog[0].text(), "バージョン情報");
  const Line* title = withText(dialog, "label", "Kakemato");
  const Line* version = withText(dialog, "label", "Version 1.0.0");
  ASSERT_TRUE(title && version);
  EXPECT_NE(title->fields[2], "") << "no face for the title";
  std::cout << "dialog faces: " << title->fields[2] << ", " << version->fields[2] << "\n";
  EXPECT_GE(glyphsOf(title->at(), 5), 5);
  const xcb_window_t window = find("バージョン情報");
  EXPECT_NE(window, 0u);
  if (const char* shots = std::getenv("KAKEMATO_WINE_SHOTS")) {
    writePng(x.grabScreen(), std::string(shots) + "/version-dialog-" + env("KAKEMATO_WINE_DESKTOP") + ".png");
  }
  const Line* ok = withText(dialog, "button", "OK");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->fields[2], "1") << "OK is the default button";
  // Enter presses the default button; opened again, the dialog stands centred again, and OK closes it.
  ASSERT_TRUE(waitFor([&] { return find("バージョン情報") != 0; }));
  // The keyboard's focus, which a window manager gives the window that Wine activates; without one, the test does.
  xcb_set_input_focus(x.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, find("バージョン情報"), XCB_CURRENT_TIME);
  x.sync();
  x.key(0xff0d);  // Return
  EXPECT_TRUE(waitFor([&] { return find("バージョン情報") == 0; })) << "Enter did not close the dialog";
  // The game's windows take presses again once the pop-up call has returned: its one tick says so.
  ASSERT_TRUE(game->waitLine("tick\t"));
  pressButton(3);
  menu = next("menu");
  ASSERT_NO_FATAL_FAILURE(pressAt(withText(menu, "item", "バージョン情報")));
  const auto again = next("window");
  ASSERT_FALSE(again.empty());
  ok = withText(again, "button", "OK");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at(), withText(dialog, "button", "OK")->at()) << "not centred again";
  ASSERT_TRUE(waitFor([&] { return find("バージョン情報") != 0; }));
  ASSERT_NO_FATAL_FAILURE(pressAt(ok));
  EXPECT_TRUE(waitFor([&] { return find("バージョン情報") == 0; })) << "the dialog stayed";
  ASSERT_TRUE(game->waitLine("tick\t"));

  pressButton(3);
  menu = next("menu");
  ASSERT_NE(withText(menu, "item", "終了"), nullptr);
  ASSERT_NO_FATAL_FAILURE(pressAt(withText(menu, "item", "終了")));
  const auto status = game->wait(30s);
  ASSERT_TRUE(status) << "still running after the exit command";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace

namespace {

// Asked from outside to close, as taskkill asks every window of a program (WM_CLOSE), or as
// Windows ends the session (WM_QUERYENDSESSION, WM_ENDSESSION): the game ends with status 0.
class WineGameEnds : public WineGame, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(WineGameEnds, WhenWindowsAsks) {
  ASSERT_NO_FATAL_FAILURE(start());
  if (IsSkipped()) return;
  std::vector<std::string> command{env("KAKEMATO_WINE")};
  for (const std::string& a : GetParam()) command.push_back(a);
  Program asking(command);
  const auto status = game->wait(30s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  asking.wait(30s);
}

INSTANTIATE_TEST_SUITE_P(Close, WineGameEnds,
                         ::testing::Values(std::vector<std::string>{"taskkill", "/im", "kakemato-wine-harness.exe"},
                                           std::vector<std::string>{"wineboot", "--end-session"}));

}  // namespace

namespace {

// The game as a player has it: put in place by the installer, started from its Start-menu entry,
// and closed from outside. packaging/windows/test-install --play runs these tests in the prefix it
// installed the game into, and names what it installed:
//
//   KAKEMATO_START_MENU_LINK        the Start-menu entry (.lnk), as a Unix path
//   KAKEMATO_INSTALLED_EXE          the installed program, as a Unix path
//   KAKEMATO_INSTALLED_WINDOWS_EXE  the same, as Windows names it
class InstalledGame : public WineGame {
 protected:
  void startFromTheStartMenu() {
    const std::string link = env("KAKEMATO_START_MENU_LINK");
    if (link.empty()) GTEST_SKIP() << "no installed game here: packaging/windows/test-install --play runs it";
    // start opens the entry and returns; the game's process, orphaned then, comes to this one,
    // which can wait for it and read its status.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    Program opening({env("KAKEMATO_WINE"), "start", "/unix", link});
    ASSERT_TRUE(waitFor(
        [&] {
          horse = find("Form1");
          targets = find("Form3");
          return horse && targets;
        },
        60s))
        << "the Start-menu entry opened no window of the game";
    pid = x.pid(horse).value_or(0);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(x.pid(targets), pid);
    const auto opened = opening.wait(30s);
    ASSERT_TRUE(opened) << "start still runs";
    ASSERT_TRUE(WIFEXITED(*opened) && WEXITSTATUS(*opened) == 0) << *opened;
    width = x.width();
    height = x.height();
    // The work area the window manager gives every client; the whole screen without one.
    const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
    work = area.size() >= 4 ? static_cast<int>(area[1] + area[3]) : height;
  }

  // What the windows' process runs: the program file it has mapped, and its command line, which
  // Wine keeps where a Linux process keeps its own.
  std::string mappedProgram() const {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
      const auto path = line.find('/');
      if (path != std::string::npos && line.ends_with("kakemato.exe")) return line.substr(path);
    }
    return "";
  }
  std::string commandLine() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
  }
  // The game's exit status, as waitpid gives it, once it has ended; nullopt while it runs.
  std::optional<int> ended(std::chrono::milliseconds timeout) const {
    std::optional<int> status;
    waitFor(
        [&] {
          int s = 0;
          if (waitpid(static_cast<pid_t>(pid), &s, WNOHANG) != static_cast<pid_t>(pid)) return false;
          status = s;
          return true;
        },
        timeout);
    return status;
  }
};

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TEST_F(InstalledGame, StartsFromTheStartMenuWithTheHeadlessShapesAndEndsWhenClosed) {
  ASSERT_NO_FATAL_FAILURE(startFromTheStartMenu());
  if (IsSkipped()) return;
  // The windows are the installed program's.
  EXPECT_EQ(std::filesystem::weakly_canonical(mappedProgram()),
            std::filesystem::weakly_canonical(env("KAKEMATO_INSTALLED_EXE")));
  const std::string windowsName = lower(env("KAKEMATO_INSTALLED_WINDOWS_EXE"));
  const std::string command = lower(commandLine());
  EXPECT_TRUE(command.starts_with(windowsName) || command.starts_with("\"" + windowsName + "\""))
      << command << "\nwanted " << windowsName;

  // The opening scene, as the headless desktop computes it for this screen.
  testing_support::Game h = headless();
  const std::vector<Rect> horseWanted = shapeOf(h.f1().window()), targetsWanted = shapeOf(h.f3().window());
  EXPECT_TRUE(waitFor([&] { return shown(horse) == horseWanted && shown(targets) == targetsWanted; }))
      << toString(shown(horse)) << "\nwanted " << toString(horseWanted) << "\n"
      << toString(shown(targets)) << "\nwanted " << toString(targetsWanted);
  if (const char* shots = std::getenv("KAKEMATO_WINE_SHOTS")) {
    writePng(x.grabScreen(), std::string(shots) + "/installed-" + env("KAKEMATO_WINE_DESKTOP") + ".png");
  }

  // Asked to close as taskkill asks (WM_CLOSE to its windows), it ends with status 0.
  ASSERT_FALSE(ended(0ms)) << "the game ended by itself";
  Program closing({env("KAKEMATO_WINE"), "taskkill", "/im", "kakemato.exe"});
  const auto status = ended(30s);
  ASSERT_TRUE(status) << "still running after taskkill";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(waitFor([&] { return !find("Form1", false) && !find("Form3", false); })) << "its windows stayed";
  EXPECT_TRUE(closing.wait(30s));
}

}  // namespace
