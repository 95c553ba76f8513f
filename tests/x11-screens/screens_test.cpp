// The real game on the screens players have: several monitors, panels with
// struts, dpi and scale settings, and screens that change while it runs.
// One X server for all cases: each makes its monitors with RandR and its
// panels as dock windows, starts the game, and reads back from the server
// where the game's windows stand, their shapes, and the screen's pixels.
#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "tests/support/sprites.h"
#include "tests/x11-game/sprite_rects.h"
#include "tests/x11/harnessed_game.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

constexpr std::uint32_t kBackdrop = 0x3a6ea5;

struct Monitor {
  const char* name;
  Rect at;  // device pixels of the root
};

// A panel along one edge of the root, with its _NET_WM_STRUT_PARTIAL.
struct Panel {
  Rect at;
  std::vector<std::uint32_t> strut;
};

Panel bottomPanel(const Rect& monitor, int rootHeight, int height) {
  const int top = monitor.y + monitor.height - height;
  return {{monitor.x, top, monitor.width, height},
          {0, 0, 0, static_cast<std::uint32_t>(rootHeight - top), 0, 0, 0, 0, 0, 0,
           static_cast<std::uint32_t>(monitor.x), static_cast<std::uint32_t>(monitor.x + monitor.width - 1)}};
}
Panel topPanel(const Rect& monitor, int height) {
  return {{monitor.x, 0, monitor.width, height},
          {0, 0, static_cast<std::uint32_t>(height), 0, 0, 0, 0, 0, static_cast<std::uint32_t>(monitor.x),
           static_cast<std::uint32_t>(monitor.x + monitor.width - 1), 0, 0}};
}
Panel leftPanel(const Rect& monitor, int width) {
  return {{0, monitor.y, width, monitor.height},
          {static_cast<std::uint32_t>(width), 0, 0, 0, static_cast<std::uint32_t>(monitor.y),
           static_cast<std::uint32_t>(monitor.y + monitor.height - 1), 0, 0, 0, 0, 0, 0}};
}

// The first monitor is the primary. The root is as large as the monitors together, as on a real desktop,
// so that a strut, measured from the root's edge, means the same to the window manager and to the game.
struct Desk {
  std::vector<Monitor> monitors;
  std::vector<Panel> panels;
};

enum class When { Never, WhileWaiting, DuringARun };

struct Case {
  const char* name;
  Desk desk;
  std::vector<std::string> environment;  // for the game
  int dpi = 0;                           // Xft.dpi, 0 for none
  int scale = 1;                         // device pixels to a game pixel
  int work = 0;                          // the work area's bottom, in game pixels from the primary's top
  When when = When::Never;
  Desk after{};  // the desk after the change
  int workAfter = 0;
  bool shoot = false;     // loose one arrow and look where the line parks
  bool runToEnd = false;  // run until the score shows, answer Yes, and look at the new opening scene
  bool menu = false;      // open the menu on the button and look where it opens
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  (void)status;  // xrandr reports a size it may not set on Xvfb; the tests look at what came of it
}

std::string mm(int pixels) { return std::to_string(pixels * 254 / 960); }

class Screens : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    backdrop_ = new Program({KAKEMATO_XTOOL, "backdrop", "3a6ea5"});
    Display x;
    waitFor([&] { return x.pixel(0, 0) == kBackdrop; });
  }
  static void TearDownTestSuite() {
    delete backdrop_;
    backdrop_ = nullptr;
  }

  void TearDown() override {
    if (HasFailure() && game) ADD_FAILURE() << "the game said:\n" << game->said();
    if (HasFailure()) writePng(grabRoot(), shotPath("failed"));
    game.reset();
    apply({});
    run("xrdb -remove");
  }

  static std::string shotPath(const std::string& what) {
    const char* dir = std::getenv("KAKEMATO_X11_SHOTS");
    return std::string(dir ? dir : ".") + "/" + GetParam().name + "-" + what + ".png";
  }

  // Makes the monitors and panels of desk, in place of the last ones.
  void apply(const Desk& desk) {
    for (const xcb_window_t p : panels) x.destroyWindow(p);
    panels.clear();
    for (const std::string& name : monitorNames) run("xrandr --delmonitor " + name);
    monitorNames.clear();
    const Rect root = rootOf(desk);
    run("xrandr --fb " + std::to_string(root.width) + "x" + std::to_string(root.height));
    bool first = true;
    for (const Monitor& m : desk.monitors) {
      // The primary holds the server's one output, so that the root's own monitor gives way.
      run(std::string("xrandr --setmonitor ") + (first ? "'*" : "'") + m.name + "' " + std::to_string(m.at.width) +
          "/" + mm(m.at.width) + "x" + std::to_string(m.at.height) + "/" + mm(m.at.height) + "+" +
          std::to_string(m.at.x) + "+" + std::to_string(m.at.y) + (first ? " screen" : " none"));
      monitorNames.emplace_back(m.name);
      first = false;
    }
    for (const Panel& p : desk.panels) {
      panels.push_back(x.createWindow(p.at, 0x3050a0, "panel", [&](xcb_window_t w) {
        x.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
        x.setCardinals(w, "_NET_WM_STRUT_PARTIAL", p.strut);
        x.setCardinals(w, "_NET_WM_STRUT", {p.strut[0], p.strut[1], p.strut[2], p.strut[3]});
        // Where it asks to be, as a panel does.
        std::vector<std::uint32_t> hints(18, 0);
        hints[0] = 1 | 2 | 4 | 8;
        hints[1] = static_cast<std::uint32_t>(p.at.x);
        hints[2] = static_cast<std::uint32_t>(p.at.y);
        hints[3] = static_cast<std::uint32_t>(p.at.width);
        hints[4] = static_cast<std::uint32_t>(p.at.height);
        x.setCardinals(w, "WM_NORMAL_HINTS", hints, "WM_SIZE_HINTS");
      }));
    }
    for (const xcb_window_t p : panels) waitFor([&] { return x.viewable(p); });
    x.sync();
  }

  // The root as it is now, which RandR may have resized.
  Image grabRoot() { return x.grab(x.geometry(x.root())); }

  static Rect rootOf(const Desk& desk) {
    Rect root{0, 0, 0, 0};
    for (const Monitor& m : desk.monitors) {
      root.width = std::max(root.width, m.at.x + m.at.width);
      root.height = std::max(root.height, m.at.y + m.at.height);
    }
    // Without monitors of its own, the server's one output shows its first size.
    return desk.monitors.empty() ? Rect{0, 0, 1920, 960} : root;
  }
  static Rect primaryOf(const Desk& desk) { return desk.monitors.empty() ? rootOf(desk) : desk.monitors.front().at; }

  void start(const Case& c) {
    if (c.dpi != 0) run("echo 'Xft.dpi: " + std::to_string(c.dpi) + "' | xrdb -merge");
    game = std::make_unique<HarnessedGame>(KAKEMATO_GAME_HARNESS, c.environment);
    ASSERT_TRUE(game->open(x));
    horse = game->horse;
    line = game->shotLine;
    targets = game->targets;
  }

  // The game's screen now: the primary, its work area's bottom, and the scale.
  struct Screen {
    Rect primary;
    int work, scale;
    int width() const { return primary.width / scale; }
    // Placements in game pixels to device pixels of the root, cut to the primary.
    std::vector<Rect> onScreen(const std::vector<testing_support::Placement>& places, int bottom) const {
      std::vector<Rect> rects = within(spritesAt(places, scale), primary.width, bottom * scale);
      for (Rect& r : rects) {
        r.x += primary.x;
        r.y += primary.y;
      }
      return rects;
    }
    std::vector<Rect> resting() const {
      return onScreen({{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}}, work);
    }
    std::vector<Rect> wholeTargets() const {
      const int w = width() * 15, q = w / 4, p = 45;
      return onScreen({{12, (q / p) * p / 15, 0}, {12, (q * 2 / p) * p / 15, 0}, {12, (q * 3 / p) * p / 15, 0}}, work);
    }
    // Inside the button's outline, where Picture1 shows red.
    std::pair<int, int> button() const { return {primary.x + 6 * scale, primary.y + (work - 34) * scale}; }
  };

  // What of a window's shape shows: X draws none of it beyond the window's own edges.
  std::vector<Rect> shown(xcb_window_t w) {
    const Rect g = x.geometry(w);
    std::vector<Rect> rects = x.boundingShape(w);
    for (Rect& r : rects) r = {r.x - g.x, r.y - g.y, r.width, r.height};
    rects = within(rects, g.width, g.height);
    for (Rect& r : rects) r = {r.x + g.x, r.y + g.y, r.width, r.height};
    return rects;
  }

  static bool inside(const std::vector<Rect>& rects, const Rect& area) {
    return std::all_of(rects.begin(), rects.end(), [&](const Rect& r) {
      return r.x >= area.x && r.y >= area.y && r.x + r.width <= area.x + area.width &&
             r.y + r.height <= area.y + area.height;
    });
  }

  // What a player sees of the waiting scene: the horse on the work area's
  // edge, the targets at the quarter columns, the button red, nothing
  // elsewhere, and the line nowhere.
  void expectOpeningScene(const Screen& s, const Desk& desk, const std::string& what) {
    EXPECT_TRUE(waitFor([&] { return x.boundingShape(horse) == s.resting(); }))
        << what << ": horse\n  " << toString(x.boundingShape(horse)) << "\nwanted\n  " << toString(s.resting());
    EXPECT_TRUE(waitFor([&] { return x.boundingShape(targets) == s.wholeTargets(); }))
        << what << ": targets\n  " << toString(x.boundingShape(targets)) << "\nwanted\n  "
        << toString(s.wholeTargets());
    EXPECT_EQ(x.inputShape(horse), s.resting()) << what;
    EXPECT_TRUE(waitFor([&] { return x.boundingShape(line).empty() || !x.viewable(line); }))
        << what << ": the parked line shows at " << toString(x.boundingShape(line));
    const int bx = s.button().first, by = s.button().second;
    EXPECT_TRUE(waitFor([&] { return x.pixel(bx, by) == 0xff0000; }))
        << what << ": the button at " << bx << "," << by << " is " << std::hex << x.pixel(bx, by);
    expectNothingBeyond(s.primary, desk, what);
    writePng(grabRoot(), shotPath(what));
  }

  // The monitors other than the primary show the desktop alone.
  void expectNothingBeyond(const Rect& primary, const Desk& desk, const std::string& what) {
    for (const xcb_window_t w : {horse, targets, line}) {
      EXPECT_TRUE(waitFor([&] { return inside(shown(w), primary); }))
          << what << ": " << x.title(w) << " reaches beyond the primary: " << toString(shown(w));
    }
    for (std::size_t i = 1; i < desk.monitors.size(); ++i) {
      const Image seen = x.grab(desk.monitors[i].at);
      const auto other = std::count_if(seen.pixels.begin(), seen.pixels.end(), [](std::uint32_t p) {
        return p != kBackdrop && p != 0x3050a0;  // the desktop and its panels
      });
      EXPECT_EQ(other, 0) << what << ": pixels of the game on " << desk.monitors[i].name;
    }
  }

  // The horse's shape less the button, in the root's pixels.
  std::vector<Rect> horseAlone(const Screen& s) {
    std::vector<Rect> body;
    for (const Rect& r : shown(horse)) {
      if (r.x >= s.primary.x + 20 * s.scale || r.y < s.primary.y + (s.work - 40) * s.scale) body.push_back(r);
    }
    return body;
  }
  int horseLeft(const Screen& s) {
    const auto body = horseAlone(s);
    int left = 1 << 30;
    for (const Rect& r : body) left = std::min(left, r.x);
    return body.empty() ? -1 : left;
  }

  // Presses a button of the message box last read; returns where the box stands.
  Rect answer(const std::string& text) {
    Rect at;
    EXPECT_TRUE(game->answer(x, text, &at));
    return at;
  }

  Display x;
  std::unique_ptr<HarnessedGame> game;
  std::vector<xcb_window_t> panels;
  std::vector<std::string> monitorNames;
  xcb_window_t horse = 0, line = 0, targets = 0;
  static Program* backdrop_;
};

Program* Screens::backdrop_ = nullptr;

TEST_P(Screens, TheGameStandsOnThePrimarysWorkArea) {
  const Case& c = GetParam();
  apply(c.desk);
  ASSERT_NO_FATAL_FAILURE(start(c));
  Screen s{primaryOf(c.desk), c.work, c.scale};
  expectOpeningScene(s, c.desk, "opening");

  if (c.menu) {
    // The menu opens at the press, below it or, where it would not fit, above it, on the primary.
    const int bx = s.button().first, by = s.button().second;
    x.press(bx, by, 3);
    const auto head = game->waitLine("menu\t");
    ASSERT_TRUE(head);
    const auto f = fields(*head);
    ASSERT_EQ(f.size(), 5u);
    const Rect menu{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    EXPECT_TRUE(std::abs(menu.x - bx) <= 4 && (std::abs(menu.y - by) <= 4 || std::abs(menu.y + menu.height - by) <= 4))
        << "the menu at " << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height << " for a press at "
        << bx << "," << by;
    EXPECT_TRUE(inside({menu}, s.primary)) << "the menu leaves the primary";
    EXPECT_TRUE(waitFor([&] { return x.pixel(menu.x + menu.width / 2, menu.y + menu.height / 2) != kBackdrop; }))
        << "the menu does not show";
    writePng(grabRoot(), shotPath("menu"));
    x.key(0xff1b);  // Escape
  }

  const Desk& now = c.when == When::Never ? c.desk : c.after;
  if (c.when == When::WhileWaiting) {
    apply(c.after);
    s = {primaryOf(c.after), c.workAfter, c.scale};
    expectOpeningScene(s, c.after, "changed");
  }
  if (!c.shoot && !c.runToEnd) return;

  // The button is a press target: the horse sets off.
  const int restingLeft = horseLeft(s);
  const int bx = s.button().first, by = s.button().second;
  x.press(bx, by);
  ASSERT_TRUE(waitFor([&] { return horseLeft(s) > restingLeft; })) << "the button started no run";
  if (c.when == When::DuringARun) {
    apply(c.after);
    s = {primaryOf(c.after), c.workAfter, c.scale};
    // The button's sprite and its picture box move together with the next frame.
    const int nx = s.button().first, ny = s.button().second;
    EXPECT_TRUE(waitFor([&] { return x.pixel(nx, ny) == 0xff0000; }))
        << "the button after the change is " << std::hex << x.pixel(nx, ny);
    expectNothingBeyond(s.primary, c.after, "changed during the run");
    writePng(grabRoot(), shotPath("changed-during-run"));
  }
  if (c.shoot) {
    const int from = horseLeft(s);
    const auto body = horseAlone(s);
    ASSERT_FALSE(body.empty());
    const Rect r = *std::max_element(
        body.begin(), body.end(), [](const Rect& a, const Rect& b) { return a.width * a.height < b.width * b.height; });
    x.press(r.x + r.width / 2, r.y + r.height / 2);
    // Two ticks take the shot; a few more and the line has long been parked.
    ASSERT_TRUE(waitFor([&] { return horseLeft(s) >= from + 8 * 3 * s.scale; }));
    EXPECT_TRUE(x.boundingShape(line).empty() || !x.viewable(line))
        << "the parked line shows at " << toString(x.boundingShape(line));
    expectNothingBeyond(s.primary, now, "after a shot");
    writePng(grabRoot(), shotPath("after-shot"));
  }
  if (!c.runToEnd) return;

  // The run ends once the horse has left the primary's right edge, not before and not much after.
  // Every frame sends the horse's shape: frames are counted, not timed, and only those that came after
  // the horse was seen gone, so that a test that falls behind counts fewer, never more.
  x.selectShapeEvents(horse);
  const auto isFrame = [&](const xcb_generic_event_t& e) {
    const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
    return (e.response_type & 0x7f) == x.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_BOUNDING &&
           n.affected_window == horse;
  };
  int lastLeft = horseLeft(s);
  int framesGone = 0;
  bool seenGone = false;
  std::string score;
  ASSERT_TRUE(waitFor(
      [&] {
        int frames = x.waitEvent(isFrame, std::chrono::milliseconds(5)) ? 1 : 0;
        while (x.waitEvent(isFrame, std::chrono::milliseconds(0))) ++frames;
        const int left = horseLeft(s);
        if (left >= 0) lastLeft = left;
        if (left < 0 && seenGone) framesGone += frames;
        if (left < 0) seenGone = true;
        score = game->nextMessageBox(std::chrono::milliseconds(20));
        return !score.empty();
      },
      std::chrono::seconds(90)))
      << "no score";
  EXPECT_GE(lastLeft, s.primary.x + (s.width() - 40) * s.scale) << "the run ended before the horse left the screen";
  EXPECT_TRUE(horseAlone(s).empty()) << "the horse still shows when the score does: " << toString(horseAlone(s));
  EXPECT_LE(framesGone, 3) << "the run went on past the primary's right edge";
  const Rect box = answer("OK");
  // Centred on the primary's work area; the window manager's title bar may stand above the box.
  const Rect area{s.primary.x, s.primary.y, s.primary.width, s.work * s.scale};
  EXPECT_LE(std::abs((box.x + box.width / 2) - (area.x + area.width / 2)), 2)
      << "the score box at " << box.x << "," << box.y << " " << box.width << "x" << box.height;
  EXPECT_LE(std::abs((box.y + box.height / 2) - (area.y + area.height / 2)), 24)
      << "the score box at " << box.x << "," << box.y << " " << box.width << "x" << box.height;
  ASSERT_FALSE(game->nextMessageBox(std::chrono::seconds(20)).empty());
  answer("Yes");
  expectOpeningScene(s, now, "after-yes");
}

const Rect kLeft{0, 0, 640, 480}, kRight{640, 0, 640, 480}, kBelow{0, 480, 640, 480};

INSTANTIATE_TEST_SUITE_P(
    Desktops, Screens,
    ::testing::Values(
        Case{"OneMonitor", {{{"P", {0, 0, 640, 480}}}, {}}, {}, 0, 1, 480, When::Never, {}, 0, false, true},
        // F1: the primary is not the top-left monitor.
        Case{"PrimaryOnTheRight", {{{"P", kRight}, {"O", kLeft}}, {}}, {}, 0, 1, 480, When::Never, {}, 0, false, true},
        Case{"PrimaryBelow", {{{"P", kBelow}, {"O", kLeft}}, {}}, {}, 0, 1, 480},
        Case{"PrimaryInTheMiddle",
             {{{"P", {640, 0, 640, 480}}, {"O", kLeft}, {"Q", {1280, 0, 640, 480}}}, {}},
             {},
             0,
             1,
             480,
             When::Never,
             {},
             0,
             false,
             false,
             true},
        // F2: a monitor right of the primary, where the parked line would stand.
        Case{"MonitorRightOfThePrimary", {{{"P", kLeft}, {"O", kRight}}, {}}, {}, 0, 1, 480, When::Never, {}, 0, true},
        // F3: the bottom panel on the primary is the work area's edge, though the desktop's is one rectangle.
        Case{"TwoMonitorsAPanelOnThePrimary",
             {{{"P", kRight}, {"O", kLeft}}, {bottomPanel(kRight, 480, 30)}},
             {},
             0,
             1,
             450},
        // F4: openbox maps windows inside top and left panels; the canvases go back to the corner at once.
        Case{"PanelsAtTheTopLeftAndBottom",
             {{{"P", {0, 0, 1024, 768}}},
              {topPanel({0, 0, 1024, 768}, 27), leftPanel({0, 27, 1024, 711}, 48),
               bottomPanel({0, 0, 1024, 768}, 768, 30)}},
             {},
             0,
             1,
             738},
        // F5, F6: dpi settings keep square pixels, whole scale factors, and a red button.
        Case{"Dpi108", {{{"P", {0, 0, 1024, 768}}}, {}}, {}, 108, 1, 768},
        Case{"Dpi120", {{{"P", {0, 0, 1024, 768}}}, {}}, {}, 120, 1, 768},
        Case{"Dpi144WithoutScaling", {{{"P", {0, 0, 1024, 768}}}, {}}, {"QT_ENABLE_HIGHDPI_SCALING=0"}, 144, 1, 768},
        Case{"Dpi168", {{{"P", {0, 0, 1280, 960}}}, {}}, {}, 168, 2, 480},
        // F7: monitors of different scale; the line parks beyond the primary after a shot.
        Case{"MonitorsOfDifferentScale",
             {{{"P", {0, 0, 1280, 960}}, {"O", {1280, 0, 640, 480}}}, {}},
             {"QT_SCREEN_SCALE_FACTORS=P=2;O=1"},
             0,
             2,
             480,
             When::Never,
             {},
             0,
             true},
        // F8: a scale factor set by hand is made whole.
        Case{"ScaleFactorAQuarter", {{{"P", {0, 0, 1024, 768}}}, {}}, {"QT_SCALE_FACTOR=1.25"}, 0, 1, 768},
        Case{"ScaleFactorAHalf", {{{"P", {0, 0, 1280, 960}}}, {}}, {"QT_SCALE_FACTOR=1.5"}, 0, 2, 480},
        // F9: the primary narrows during a run, which ends at its new edge.
        Case{"PrimaryNarrowsDuringARun",
             {{{"P", kRight}, {"O", kLeft}}, {}},
             {},
             0,
             1,
             480,
             When::DuringARun,
             {{{"P", {640, 0, 480, 480}}, {"O", kLeft}}, {}},
             480,
             false,
             true},
        // F10: panels and the root change while the game waits or runs.
        Case{"PanelAddedWhileWaiting",
             {{{"P", kRight}, {"O", kLeft}}, {}},
             {},
             0,
             1,
             480,
             When::WhileWaiting,
             {{{"P", kRight}, {"O", kLeft}}, {bottomPanel(kRight, 480, 40)}},
             440},
        Case{"PanelRemovedDuringARun",
             {{{"P", kRight}, {"O", kLeft}}, {bottomPanel(kRight, 480, 40)}},
             {},
             0,
             1,
             440,
             When::DuringARun,
             {{{"P", kRight}, {"O", kLeft}}, {}},
             480,
             false,
             true},
        // The root and its one monitor shrink, as when the player picks a smaller mode.
        Case{"RootShrinksWhileWaiting",
             {{{"P", {0, 0, 1024, 768}}}, {}},
             {},
             0,
             1,
             768,
             When::WhileWaiting,
             {{{"P", {0, 0, 800, 600}}}, {}},
             600}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
