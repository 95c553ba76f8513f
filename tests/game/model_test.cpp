// Random schedules of presses, clock steps, menu choices and answers, played
// on the game and on an independent model of its rules written from the
// game's tables. After every step both must agree.
//
// KAKEMATO_MODEL_SCHEDULES and KAKEMATO_MODEL_SEED run more schedules or
// replay one exactly.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "tests/support/game.h"
#include "tests/support/sprites.h"

using namespace platform;

namespace {

constexpr int W = 1024, H = 738, T = 15;  // pixels, work-area height, twips per pixel

struct Place {
  int sprite, x, y;  // pixels
};

enum class Choice { Dismiss, Black, Red, Version, Exit };

// The rectangles of each sprite's opaque pixels, one per run of a row.
const std::vector<RECT>& runsOf(int sprite) {
  // Each picture is scanned once and kept for the whole process. A std::map doesn't move its
  // nodes, so the returned reference stays valid when other sprites are added.
  static std::map<int, std::vector<RECT>> cache;
  auto found = cache.find(sprite);
  if (found != cache.end()) return found->second;
  const Bitmap& b = testing_support::spritePicture(sprite);
  std::vector<RECT> runs;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width;) {
      // White counts as transparent. In a row where only pixels 3 to 6 are coloured, the run
      // becomes left 3, right 7, since a RECT leaves out its right and bottom edges.
      if (b.at(x, y) == 0xffffff) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < b.width && b.at(x, y) != 0xffffff) ++x;
      runs.push_back({start, y, x, y + 1});
    }
  }
  return cache.emplace(sprite, std::move(runs)).first->second;
}

Region shapeOf(const std::vector<Place>& places) {
  std::vector<RECT> rects;
  for (const Place& p : places)
    for (const RECT& r : runsOf(p.sprite)) rects.push_back({r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y});
  return Region(rects);
}

bool opaqueAt(const std::vector<Place>& places, int x, int y) {
  for (const Place& p : places) {
    const Bitmap& b = testing_support::spritePicture(p.sprite);
    const int sx = x - p.x, sy = y - p.y;
    if (sx >= 0 && sy >= 0 && sx < b.width && sy < b.height && b.at(sx, sy) != 0xffffff) return true;
  }
  return false;
}

// Works in whole pixels and milliseconds; compare() multiplies by T where the game holds twips.
struct Model {
  // Target places by the snapping rule, in twips, then pixels.
  Model() {
    // A quarter of the width is 3840 twips and a step is 45, so 85, 170 and 256 whole steps give
    // 255, 510 and 768 pixels. Dividing before multiplying rounds down to the 3-pixel grid the
    // horse moves on.
    const int w = W * T, q = w / 4, p = 3 * T;
    targetX = {(q / p) * p / T, ((q * 2) / p) * p / T, ((q * 3) / p) * p / T};
    shownF1 = resting();
    shownF3 = wholeTargets();
  }

  std::vector<Place> resting() const { return {{11, horseX, horseY}, {16, horseX + 5, horseY - 10}, {0, 0, H - 40}}; }
  std::vector<Place> wholeTargets() const { return {{12, targetX[0], 0}, {12, targetX[1], 0}, {12, targetX[2], 0}}; }

  void enable(bool on) {
    // A timer that is already running keeps its due time; only a change from off to on begins a
    // new 60 ms period.
    if (on && !timer) due = now + 60;
    timer = on;
  }

  void menu() {
    // front() needs a queued choice, so play() plans one for each right press before the press
    // happens. Dismiss and Version leave the model unchanged.
    const Choice c = menuChoices.front();
    menuChoices.pop_front();
    if (c == Choice::Black) colour = RGB(0, 0, 0);
    if (c == Choice::Red) colour = RGB(128, 0, 0);
    if (c == Choice::Exit) ended = true;
  }

  void horsePress(int button) {
    // Switching off and on again restarts the period: a press 40 ms after a tick puts the next one
    // 100 ms after that tick. This holds for every button, even in state "w", where the press then
    // yields a tick.
    enable(false);
    if (button == 2) menu();
    if (ended) return;
    if (button == 1 && arrowCount < 100) state = "s1";
    enable(true);
  }

  void buttonPress(int button) {
    // Unlike a horse press, a left press here leaves a running timer's period alone, and in "s1"
    // or "s2" it does nothing.
    if (button == 2) {
      enable(false);
      menu();
      if (ended) return;
      enable(true);
    }
    if (button == 1) {
      if (state.empty() && arrowCount < 100) {
        state = "s1";
      } else if (state == "w") {
        enable(true);
        state = "";
      }
    }
  }

  // The horse window takes presses inside its shown shape; the button lies on top of it.
  void pressAt(int x, int y, int button) {
    if (ended || x < 0 || y < 0 || x >= W || y >= H || !opaqueAt(shownF1, x, y)) return;
    const bool onButton = x < 17 && y >= H - 40 && y < H - 40 + 17;
    onButton ? buttonPress(button) : horsePress(button);
  }

  struct Pending {
    int x, y, button, skip;
  };

  void dispatch() {
    std::vector<Pending> now_;
    std::deque<Pending> later;
    for (Pending& p : queue) {
      // skip counts the dispatches a press still lets pass: with 1 it is put back once and acts at
      // the next call. The queue is split before any press acts.
      if (p.skip-- > 0) {
        later.push_back(p);
      } else {
        now_.push_back(p);
      }
    }
    queue = later;
    for (const Pending& p : now_) {
      pressAt(p.x, p.y, p.button);
      if (ended) return;
    }
  }

  void tick() {
    enable(false);
    horseX += 3;
    // Integer division truncates toward zero, so frames 0 and 1 give d = 10, frames 2 to 8 give 11
    // and frame 9 gives 12.
    const int d = ((gallop - 5) / 4) + 11;
    shownF1 = {{gallop + 1, horseX, horseY}, {16, horseX + 6, horseY - d}, {0, 0, H - 40}};
    // Presses see the frame just shown and come before the state tests below, so a horse press
    // taken here can become a shot in this same tick.
    dispatch();
    if (ended) return;
    gallop = gallop + 1 > 9 ? 0 : gallop + 1;
    // The comparison is strict: at 3 pixels a tick the horse is at 1023 after 341 ticks and passes
    // 1024 on the 342nd. The timer is switched off again because a press in the dispatch above may
    // have switched it on.
    if (W < horseX) {
      enable(false);
      messages.push_back(score == 90 ? "100点満点！完璧です。" : std::to_string(score) + "点です。");
      messages.push_back("もう一回挑戦します？");
      const bool yes = answers.front();
      answers.pop_front();
      if (!yes) {
        ended = true;
        return;
      }
      score = horseX = arrowCount = 0;
      broken = {0, 0, 0};
      shownF3 = wholeTargets();
      dispatch();
      if (ended) return;
      shownF1 = resting();
      dispatch();
      if (ended) return;
      // Set after both dispatches, so a shot requested during them is dropped. A timer that a
      // horse press switched on there stays on, though, and gives one more tick.
      state = "w";
    }
    if (state == "s1") {
      shotX = horseX + 30;
      lineX = shotX + 4;
      state = "s2";
    } else if (state == "s2") {
      lineX = W;
      arrowX[arrowCount] = shotX - 3;
      arrowY[arrowCount] = 0;
      for (int i = 0; i < 3; ++i) {
        // For the target at 255, a shot from column 237 starts at 267, so e = 12, the centre. The
        // ends 0 and 24 are misses, and a miss still leaves an arrow at height 0.
        const int e = shotX - targetX[i];
        if (e <= 0 || e >= 24) continue;
        if (e == 12) {
          broken[i] = 1;
          score += 30;
        } else {
          arrowY[arrowCount] = 8;
          score += (e == 9 || e == 15) ? 20 : 10;
        }
      }
      shownF3.clear();
      for (int i = 0; i < 3; ++i) {
        if (broken[i]) {
          shownF3.push_back({13, targetX[i] - 5, 0});
          shownF3.push_back({14, targetX[i] + 5, 0});
        } else {
          shownF3.push_back({12, targetX[i], 0});
        }
      }
      // The bound includes arrowCount because the new arrow is already stored but not yet counted.
      // Shots are requested only below 100 arrows, so the highest index used is 99.
      for (int j = 0; j <= arrowCount; ++j) shownF3.push_back({15, arrowX[j], arrowY[j]});
      dispatch();
      if (ended) return;
      arrowCount += 1;
      state = "";
    }
    if (state != "w") enable(true);
  }

  void advance(int ms) {
    const std::int64_t target = now + ms;
    // The clock stops at each due tick, so the next period counts from that tick and not from the
    // end of the wait: with a tick due at 60, advancing from 20 to 80 makes the next one due at
    // 120.
    while (!ended && timer && due <= target) {
      now = due;
      tick();
    }
    now = target;
  }

  std::int64_t now = 0, due = 0;
  bool timer = false, ended = false;
  int horseX = 0, horseY = H - 28, gallop = 0, score = 0, arrowCount = 0, shotX = 0, lineX = W;
  std::array<int, 101> arrowX{}, arrowY{};
  std::array<int, 3> targetX{}, broken{};
  // "w" waits for a press, an empty string is a running gallop, "s1" has a shot requested and "s2"
  // has one in flight.
  std::string state = "w";
  COLORREF colour = RGB(0, 0, 0);
  std::vector<Place> shownF1, shownF3;
  std::deque<Pending> queue;
  std::deque<Choice> menuChoices;
  std::deque<bool> answers;
  std::vector<std::string> messages;
};

// Empty when the game and the model agree.
std::string compare(testing_support::Game& g, const Model& m) {
  auto differs = [](const char* what, auto game, auto model) {
    return std::string(what) + ": game " + std::to_string(game) + ", model " + std::to_string(model);
  };
  if (g.system.ended() != m.ended) return differs("ended", g.system.ended(), m.ended);
  // The exit command unloads the forms; there is nothing more to compare.
  if (m.ended) return {};
  Form1& f = g.f1();
  if (f.HorseX != m.horseX * T) return differs("HorseX", f.HorseX, m.horseX * T);
  if (f.GallopFrame != m.gallop) return differs("GallopFrame", f.GallopFrame, m.gallop);
  if (f.PlayState != m.state) return "PlayState: game '" + f.PlayState + "', model '" + m.state + "'";
  if (f.ShotX != m.shotX * T) return differs("ShotX", f.ShotX, m.shotX * T);
  if (f.ArrowCount != m.arrowCount) return differs("ArrowCount", f.ArrowCount, m.arrowCount);
  for (int j = 0; j < m.arrowCount; ++j) {
    if (f.ArrowX[j] != m.arrowX[j] * T || f.ArrowY[j] != m.arrowY[j] * T) return differs("arrow", j, j);
  }
  for (int i = 0; i < 3; ++i)
    if (f.TargetBroken[i] != m.broken[i]) return differs("TargetBroken", f.TargetBroken[i], m.broken[i]);
  if (f.Score != m.score) return differs("Score", f.Score, m.score);
  if (f.Timer1.Enabled() != m.timer) return differs("Timer1", f.Timer1.Enabled(), m.timer);
  if (f.BackColor() != m.colour) return differs("BackColor", f.BackColor(), m.colour);
  if (g.f2().window().x() != m.lineX) return differs("shot line", g.f2().window().x(), m.lineX);
  if (!f.window().shape() || !(*f.window().shape() == shapeOf(m.shownF1))) return "the horse window's shape";
  if (!g.f3().window().shape() || !(*g.f3().window().shape() == shapeOf(m.shownF3))) return "the target window's shape";
  const auto& handles = g.system.handles();
  // One region for each of the two shaped windows. A frame that left its predecessor's region
  // alive would raise the count.
  if (handles.liveCount(ObjectKind::Region) != 2)
    return differs("live regions", handles.liveCount(ObjectKind::Region), 2);
  if (handles.liveCount(ObjectKind::Brush) != 0)
    return differs("live brushes", handles.liveCount(ObjectKind::Brush), 0);
  return {};
}

// Plays one schedule; returns the first disagreement, or empty.
std::string play(std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  testing_support::Game g;
  Model m;
  auto answer = [&] {
    // The same draw goes to both sides. A step ends at most one run, so refilling the answer after
    // each step is enough to have one waiting.
    const bool yes = chance(85);
    m.answers.push_back(yes);
    g.desktop.answerMessageBox(yes ? vbYes : vbNo);
  };
  answer();
  auto pickButton = [&] { return chance(70) ? 1 : chance(70) ? 2 : 4; };
  auto planMenu = [&](int button) {
    if (button != 2) return;
    const int r = static_cast<int>(rng() % 100);
    const Choice c = r < 40   ? Choice::Dismiss
                     : r < 60 ? Choice::Black
                     : r < 80 ? Choice::Red
                     : r < 97 ? Choice::Version
                              : Choice::Exit;
    m.menuChoices.push_back(c);
    switch (c) {
      case Choice::Dismiss: g.desktop.dismissMenu(); break;
      case Choice::Black: g.desktop.chooseMenu({"色", "黒"}); break;
      case Choice::Red: g.desktop.chooseMenu({"色", "赤"}); break;
      case Choice::Version: g.desktop.chooseMenu({"バージョン情報"}); break;
      case Choice::Exit: g.desktop.chooseMenu({"終了"}); break;
    }
  };
  auto target = [&]() -> std::pair<int, int> {
    const int r = static_cast<int>(rng() % 100);
    if (r < 55) {
      const auto [bx, by] = testing_support::Game::bodyPixel();
      return {m.shownF1[0].x + bx, m.shownF1[0].y + by};
    }
    if (r < 90) return {6, H - 40 + 6};
    // The range reaches 768, past the work area's 738 rows, so some presses land where the model
    // takes none.
    return {static_cast<int>(rng() % W), static_cast<int>(rng() % 768)};
  };
  for (int step = 0; step < 1500 && !m.ended; ++step) {
    const int r = static_cast<int>(rng() % 100);
    std::string what;
    if (r < 50) {
      g.tick();
      m.advance(60);
      what = "tick";
    } else if (r < 60) {
      const int ms = 1 + static_cast<int>(rng() % 59);
      g.desktop.advance(ms);
      m.advance(ms);
      what = "wait";
    } else if (r < 88 && m.queue.empty()) {
      const auto [x, y] = target();
      const int button = pickButton();
      planMenu(button);
      g.desktop.press(x, y, button);
      m.pressAt(x, y, button);
      what = "press " + std::to_string(x) + "," + std::to_string(y) + " button " + std::to_string(button);
    } else if (r < 96 && m.timer) {
      // Draws from 60 to 87 also come here while earlier presses are still queued. If the timer is
      // off, they fall through to the idle dispatch, which works the queue down.
      const auto [x, y] = target();
      const int button = pickButton();
      const int skip = static_cast<int>(rng() % 3);
      planMenu(button);
      g.desktop.queuePress(x, y, button, 0, skip);
      m.queue.push_back({x, y, button, skip});
      what = "queue";
    } else {
      g.system.run([] { DoEvents(); });
      m.dispatch();
      what = "idle dispatch";
    }
    if (m.answers.empty()) answer();
    const std::string difference = compare(g, m);
    if (!difference.empty()) return "step " + std::to_string(step) + " (" + what + "): " + difference;
  }
  std::vector<std::string> shown;
  for (const auto& box : g.desktop.messageBoxes()) shown.push_back(box.text);
  if (shown != m.messages) return "the message boxes differ";
  return {};
}

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  // An unset or empty variable gives the fallback; text that doesn't start with a number gives 0
  // from strtoull.
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST(ModelTest, RandomSchedulesAgreeWithTheRules) {
  const std::uint64_t count = fromEnvironment("KAKEMATO_MODEL_SCHEDULES", 150);
  const std::uint64_t seed = fromEnvironment("KAKEMATO_MODEL_SEED", static_cast<std::uint64_t>(std::random_device{}()));
  std::printf("model test: %llu schedules from seed %llu\n", static_cast<unsigned long long>(count),
              static_cast<unsigned long long>(seed));
  const auto started = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < count; ++i) {
    // Schedule i uses seed + i, so the failure text names a seed that replays it as the first and
    // only schedule.
    const std::string difference = play(seed + i);
    ASSERT_EQ(difference, "") << "replay with KAKEMATO_MODEL_SEED=" << seed + i << " KAKEMATO_MODEL_SCHEDULES=1";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("model test: %llu schedules clean in %.1f s\n", static_cast<unsigned long long>(count), seconds);
}

}  // namespace
