// Faults on a real X server: a flood of presses, the server killed under the
// game, SIGTERM and SIGINT, the work area changing, two instances at once,
// and the real binary under valgrind's memcheck.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/shape.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/sprites.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11-game/sprite_rects.h"
#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;
using Clock = std::chrono::steady_clock;

std::vector<testing_support::Placement> resting(int work) {
  return {{11, 0, work - 28}, {16, 5, work - 38}, {0, 0, work - 40}};
}

// What the harness says of the horse after a tick.
struct State {
  int x = 0, y = 0, frame = 0, arrows = 0;
  // The sprites of the last frame drawn: the gallop frame before the count moved on.
  std::vector<testing_support::Placement> drawn(int work) const {
    const int shown = (frame + 9) % 10;
    const int lift = ((shown - 5) / 4) + 11;
    return {{shown + 1, x, y}, {16, x + 6, y - lift}, {0, 0, work - 40}};
  }
};

int workArea(Display& x) {
  const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
  return area.size() >= 4 ? static_cast<int>(area[1] + area[3]) : x.height();
}

// One game: the harness or the real binary, its windows, and what it said last.
struct Game {
  Game(Display& display, const char* program, const std::vector<std::string>& environment = {}) : x(display) {
    process = std::make_unique<Program>(std::vector<std::string>{program}, environment);
  }
  // Waits for its windows; ready is what the harness says first, empty for the real binary.
  bool open(bool harness = true) {
    if (harness && !process->waitLine("ready", 20s)) return false;
    const auto pid = static_cast<std::uint32_t>(process->pid());
    horse = x.findWindow(pid, "Form1", 20s);
    targets = x.findWindow(pid, "Form3", 20s);
    return horse && targets && waitFor([&] { return x.viewable(horse) && x.viewable(targets); });
  }
  // Reads what it has said since (a wait shorter than 2 ms reads nothing); menus and message boxes are counted.
  void read() {
    while (auto l = process->line(2ms)) {
      const auto f = fields(*l);
      if (f.size() == 5 && f[0] == "state") {
        state = {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
        maxArrows = std::max(maxArrows, state.arrows);
      } else if (!f.empty() && f[0] == "menu") {
        ++menus;
      } else if (f.size() >= 4 && f[0] == "msgbox") {
        boxes.push_back(f[3]);
      } else if (const auto press = pressOf(*l)) {
        presses.push_back(*press);
      }
    }
  }
  bool ended(std::chrono::milliseconds timeout) { return process->wait(timeout).has_value(); }

  Display& x;
  std::unique_ptr<Program> process;
  xcb_window_t horse = 0, targets = 0;
  State state;
  int maxArrows = 0, menus = 0;
  std::vector<std::string> boxes;
  std::vector<Press> presses;
};

// A frame's new shape may reach the server in more than one request, the input shape copied from it last, once.
bool isHorseShape(Display& x, const xcb_generic_event_t& e, xcb_window_t horse) {
  const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
  return (e.response_type & 0x7f) == x.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_INPUT &&
         n.affected_window == horse;
}

// The server times of the horse windows' shape changes, read as they come,
// and which of them came first after the horse's timer was restarted.
struct Ticks {
  explicit Ticks(Display& display) : x(display) {}
  void watch(xcb_window_t horse) {
    x.selectShapeEvents(horse);
    times[horse];
  }
  void poll() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.connection())) {
      for (auto& [horse, list] : times) {
        if (isHorseShape(x, *e, horse))
          list.push_back(reinterpret_cast<const xcb_shape_notify_event_t*>(e)->server_time);
      }
      std::free(e);
    }
  }
  // The shapes seen so far are none of the run's ticks.
  void forget(xcb_window_t horse) {
    x.sync();
    poll();
    times[horse].clear();
  }
  // Presses restart the horse's timer by the game's rules: any on the horse,
  // a right one on the button. The tick after the step the horse had taken
  // when one landed starts a fresh beat, and the interval it ends is no tick.
  void restartedBy(xcb_window_t horse, const std::vector<Press>& presses, int work) {
    for (const Press& p : presses) {
      const bool onButton = p.x < 17 && p.y >= work - 40 && p.y < work - 23;
      if (!onButton || p.button == 3) paused[horse].insert(static_cast<std::size_t>(p.horseX / 3));
    }
  }
  std::vector<int> intervals(xcb_window_t horse) {
    std::vector<int> out;
    const auto& list = times[horse];
    for (std::size_t k = 1; k < list.size(); ++k) {
      if (!paused[horse].contains(k)) out.push_back(static_cast<int>(list[k] - list[k - 1]));
    }
    return out;
  }
  // Every interval, the pauses' ones too, for a failure's message.
  std::string listed(xcb_window_t horse) {
    std::ostringstream out;
    const auto& list = times[horse];
    for (std::size_t k = 1; k < list.size(); ++k) {
      const bool pause = paused[horse].contains(k);
      out << (pause ? "(" : "") << list[k] - list[k - 1] << (pause ? ") " : " ");
    }
    return out.str();
  }
  std::string beatFault(xcb_window_t horse) { return xtest::beatFault(times[horse], 60, paused[horse]); }

  Display& x;
  std::map<xcb_window_t, std::vector<xcb_timestamp_t>> times;
  std::map<xcb_window_t, std::set<std::size_t>> paused;
};

std::string said(const Program& p) {
  std::string out;
  for (const auto& l : p.seen()) out += "  " + l + "\n";
  return out + "stderr: " + p.errors();
}

// Presses the red button of a game whose work area ends at work and waits for its horse's first two ticks.
bool startRun(Display& x, Ticks& ticks, xcb_window_t horse, int work) {
  ticks.forget(horse);
  x.press(6, work - 34);
  return waitFor([&] {
    ticks.poll();
    return ticks.times[horse].size() >= 2;
  });
}

TEST(Faults, AFloodOfPressesKeepsTheBeatTheShapesAndTheArrowLimit) {
  Display x;
  const int work = workArea(x);
  Game game(x, KAKEMATO_FAULT_HARNESS);
  ASSERT_TRUE(game.open()) << said(*game.process);
  Ticks ticks(x);
  ticks.watch(game.horse);
  ASSERT_TRUE(startRun(x, ticks, game.horse, work)) << said(*game.process);

  // 1,000 presses in 10 s, in blocks of 25: five left and middle presses on the
  // horse, then left and middle ones on the button, and last a right press
  // whose menu Escape closes.
  const auto begin = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    game.read();
    ticks.poll();
    const int inBlock = i % 25;
    const bool onHorse = inBlock < 5 || (inBlock == 24 && i % 50 == 24);
    const int px = onHorse ? game.state.x + 20 : 6, py = onHorse ? work - 14 : work - 34;
    if (inBlock == 24) {
      const int menus = game.menus;
      x.press(px, py, 3);
      ASSERT_TRUE(waitFor(
          [&] {
            game.read();
            return game.menus > menus;
          },
          20s))
          << i << "\n"
          << said(*game.process);
      x.key(XK_Escape);
      // The game goes on once the menu has gone.
      const std::size_t before = ticks.times[game.horse].size();
      ASSERT_TRUE(waitFor(
          [&] {
            ticks.poll();
            return ticks.times[game.horse].size() > before;
          },
          20s))
          << i;
    } else {
      x.press(px, py, i % 3 == 0 ? 2 : 1);
    }
    std::this_thread::sleep_until(begin + (i + 1) * 10ms);
  }
  x.sync();
  ASSERT_FALSE(game.process->wait(0ms)) << said(*game.process);

  // Paused by a menu, the horse window's shape is the union of the frame's sprites.
  const int menus = game.menus;
  x.press(6, work - 34, 3);
  ASSERT_TRUE(waitFor(
      [&] {
        game.read();
        return game.menus > menus;
      },
      20s));
  std::vector<Rect> expected;
  EXPECT_TRUE(waitFor(
      [&] {
        game.read();
        // A hoof may reach below the work area: the shape is the union as it shows, cut to the canvas.
        expected = within(spritesAt(game.state.drawn(work)), x.width(), work);
        return x.boundingShape(game.horse) == expected;
      },
      20s))
      << toString(x.boundingShape(game.horse)) << "\nwanted " << toString(expected);
  // The menu's press came after the flood's: the game has said where each of those landed.
  ticks.poll();
  ticks.restartedBy(game.horse, game.presses, work);
  ASSERT_GE(ticks.intervals(game.horse).size(), 30u) << ticks.listed(game.horse);
  EXPECT_EQ(ticks.beatFault(game.horse), "");
  x.key(XK_Escape);

  // Left presses on the button to the end of the run, each a shot when none
  // flies (on the horse they would hold its timer back): never more than the limit of arrows.
  while (game.boxes.empty() && Clock::now() - begin < 60s) {
    x.press(6, work - 34);
    game.read();
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(game.boxes.size(), 1u) << said(*game.process);
  // The flood's arrows may add up to 90, which the game calls perfect.
  EXPECT_TRUE(game.boxes[0].ends_with("点です。") || game.boxes[0] == "100点満点！完璧です。") << game.boxes[0];
  EXPECT_LE(game.maxArrows, 100);
  EXPECT_GE(game.maxArrows, 90) << "the flood should come near the limit";
  kill(game.process->pid(), SIGTERM);
  EXPECT_TRUE(game.ended(20s));
}

// Starts a server of the test's own, with no window manager, to kill it.
std::unique_ptr<Program> ownServer(std::string& display) {
  auto server = std::make_unique<Program>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
  const auto number = server->line(20s);
  if (number) display = ":" + *number;
  return server;
}

TEST(Faults, TheXServerKilledMidRunEndsTheProgramWithOneLine) {
  std::string display;
  auto server = ownServer(display);
  ASSERT_FALSE(display.empty());
  Display x(display.c_str());
  Program game({KAKEMATO_BINARY}, {"DISPLAY=" + display});
  // No window manager: the game's windows are the root's children named Form1.
  xcb_window_t horse = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        for (xcb_window_t w : x.children(x.root())) {
          if (x.title(w) == "Form1" && x.viewable(w)) horse = w;
        }
        return horse != 0;
      },
      20s));
  x.selectShapeEvents(horse);
  x.press(6, x.height() - 34);
  ASSERT_TRUE(x.waitEvent([&](const xcb_generic_event_t& e) { return isHorseShape(x, e, horse); }, 20s));
  ASSERT_TRUE(x.waitEvent([&](const xcb_generic_event_t& e) { return isHorseShape(x, e, horse); }, 20s));

  kill(server->pid(), SIGKILL);
  ASSERT_TRUE(server->wait());
  const auto status = game.wait(1s);
  ASSERT_TRUE(status) << "still running 1 s after the server died";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
  EXPECT_FALSE(WIFSIGNALED(*status) && WCOREDUMP(*status));
  EXPECT_EQ(std::count(game.errors().begin(), game.errors().end(), '\n'), 1) << game.errors();
}

struct SignalCase {
  const char* name;
  int signal;
  bool menuOpen;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndTheProgramCleanlyWithin1s) {
  Display x;
  const int work = workArea(x);
  // The harness says when its menu opens; the real binary is the one shipped.
  const bool harness = GetParam().menuOpen;
  Game game(x, harness ? KAKEMATO_FAULT_HARNESS : KAKEMATO_BINARY);
  ASSERT_TRUE(game.open(harness)) << said(*game.process);
  Ticks ticks(x);
  ticks.watch(game.horse);
  ASSERT_TRUE(startRun(x, ticks, game.horse, work));
  if (GetParam().menuOpen) {
    x.press(6, work - 34, 3);
    ASSERT_TRUE(waitFor(
        [&] {
          game.read();
          return game.menus > 0;
        },
        20s));
  }
  kill(game.process->pid(), GetParam().signal);
  const auto status = game.process->wait(1s);
  ASSERT_TRUE(status) << "still running 1 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(game.process->errors(), "");
  x.sync();
  EXPECT_TRUE(waitFor([&] {
    return x.findWindow(static_cast<std::uint32_t>(game.process->pid()), "Form1", 10ms) == 0;
  })) << "a window was left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, Signals,
                         ::testing::Values(SignalCase{"SigtermDuringARun", SIGTERM, false},
                                           SignalCase{"SigintDuringARun", SIGINT, false},
                                           SignalCase{"SigtermWithTheMenuOpen", SIGTERM, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Faults, TheWorkAreaChangingBetweenAndDuringRuns) {
  Display x;
  const std::vector<std::uint32_t> original = x.cardinals(x.root(), "_NET_WORKAREA");
  const auto setWork = [&](int height) {
    x.setCardinals(x.root(), "_NET_WORKAREA",
                   {0, 0, static_cast<std::uint32_t>(x.width()), static_cast<std::uint32_t>(height)});
    x.sync();
  };
  for (const int work : {x.height() - 100, x.height() - 60}) {
    setWork(work);
    Game game(x, KAKEMATO_FAULT_HARNESS);
    ASSERT_TRUE(game.open()) << said(*game.process);
    EXPECT_TRUE(waitFor([&] {
      return x.boundingShape(game.horse) == within(spritesAt(resting(work)), x.width(), work);
    })) << work
        << ": " << toString(x.boundingShape(game.horse));
    EXPECT_EQ(workArea(x), work) << "the window manager rewrote the work area";

    // During the run the button follows the work area at the next frame; the horse keeps its row.
    Ticks ticks(x);
    ticks.watch(game.horse);
    ASSERT_TRUE(startRun(x, ticks, game.horse, work));
    const int moved = work - 30;
    setWork(moved);
    std::vector<Rect> expected;
    EXPECT_TRUE(waitFor(
        [&] {
          game.read();
          auto wanted = game.state.drawn(work);
          wanted.back() = {0, 0, moved - 40};
          // The canvas now covers the new work area: a horse that keeps its row below it is cut away.
          expected = within(spritesAt(wanted), x.width(), moved);
          return game.state.y == work - 28 && x.boundingShape(game.horse) == expected;
        },
        20s))
        << toString(x.boundingShape(game.horse)) << "\nwanted " << toString(expected);
    kill(game.process->pid(), SIGTERM);
    EXPECT_TRUE(game.ended(20s));
  }
  x.setCardinals(x.root(), "_NET_WORKAREA", original);
  x.sync();
}

TEST(Faults, TwoInstancesPlayWithoutDisturbingEachOther) {
  Display x;
  const int work = workArea(x);
  Ticks ticks(x);
  Game first(x, KAKEMATO_FAULT_HARNESS);
  ASSERT_TRUE(first.open()) << said(*first.process);
  ticks.watch(first.horse);
  ASSERT_TRUE(startRun(x, ticks, first.horse, work));
  // The second opens over the first's button, and its own press starts its own run.
  Game second(x, KAKEMATO_FAULT_HARNESS);
  ASSERT_TRUE(second.open()) << said(*second.process);
  ticks.watch(second.horse);
  ASSERT_TRUE(
      waitFor([&] { return x.boundingShape(second.horse) == within(spritesAt(resting(work)), x.width(), work); }));
  ASSERT_TRUE(startRun(x, ticks, second.horse, work));
  ASSERT_TRUE(waitFor(
      [&] {
        ticks.poll();
        return ticks.intervals(first.horse).size() >= 60 && ticks.intervals(second.horse).size() >= 60;
      },
      20s));
  EXPECT_EQ(ticks.beatFault(first.horse), "");
  EXPECT_EQ(ticks.beatFault(second.horse), "");
  // Both runs end with their own score.
  EXPECT_TRUE(waitFor(
      [&] {
        first.read();
        second.read();
        return !first.boxes.empty() && !second.boxes.empty();
      },
      40s));
  EXPECT_EQ(first.boxes, std::vector<std::string>{"0点です。"});
  EXPECT_EQ(second.boxes, std::vector<std::string>{"0点です。"});
  for (Game* g : {&first, &second}) {
    kill(g->process->pid(), SIGTERM);
    const auto status = g->process->wait(20s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

// The real binary plays one run under memcheck and is answered from the keyboard.
TEST(Faults, MemcheckFindsNoErrorAndNoDefiniteLeakInARun) {
  Display x;
  const int work = workArea(x);
  const std::string suppressions = std::string("--suppressions=") + KAKEMATO_VALGRIND_SUPPRESSIONS;
  Program game({"/usr/bin/valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                "--errors-for-leak-kinds=definite", "--child-silent-after-fork=yes", suppressions,
                "--gen-suppressions=all", KAKEMATO_BINARY});
  const auto pid = static_cast<std::uint32_t>(game.pid());
  const xcb_window_t horse = x.findWindow(pid, "Form1", 90s);
  ASSERT_NE(horse, 0u) << game.errors();
  ASSERT_TRUE(waitFor([&] { return x.viewable(horse); }, 30s));
  x.press(6, work - 34);
  // Enter answers the score's OK; Escape the question's No.
  for (const std::uint32_t key : {XK_Return, XK_Escape}) {
    xcb_window_t box = 0;
    ASSERT_TRUE(waitFor(
        [&] {
          box = x.findWindow(pid, "Kakemato", 10ms);
          return box && x.viewable(box) && x.inputFocus() == box;
        },
        90s))
        << "no message box";
    x.key(key);
    ASSERT_TRUE(waitFor([&] { return !x.viewable(box); }, 30s));
  }
  const auto status = game.wait(90s);
  ASSERT_TRUE(status) << "still running after No";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << game.errors();
  const std::string& log = game.errors();
  const auto summary = log.find("ERROR SUMMARY");
  std::cout << (summary == std::string::npos
                    ? log
                    : log.substr(log.rfind("HEAP SUMMARY") == std::string::npos ? summary : log.rfind("HEAP SUMMARY")))
            << "\n";
}

}  // namespace
