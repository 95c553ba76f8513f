/*
 * Starts programs on a desktop's X server, waits for their windows through its Observer, and takes
 * CPU time as the difference of two readings around a timed window. A run on its own opens the
 * program, measures it and ends it, so that the next starts without old windows on the screen.
 * Callbacks set on the Observer refer to local variables and are cleared before those go. Runs
 * that must share the same seconds have a thread and a desktop each; they meet in a Together or
 * follow GallopMarks, and are joined before their results are read.
 */
#include "bench/desktop/runs.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "bench/desktop/proc.h"

namespace deskbench {
namespace {

// Waits until the program's first top-level window is mapped; its time from exec in ms.
double firstMap(Observer& x, const Child& c, bool onRoot, const std::string& logs) {
  bool mapped = false;
  x.onMap = [&](xcb_window_t w) { mapped = mapped || x.windows()[w].topLevel; };
  // A program that draws on the root window maps none of its own, so its first damage there counts
  // instead.
  x.onRootDamage = [&] { mapped = mapped || onRoot; };
  if (!x.waitUntil([&] { return mapped; }, 20s)) fail("no window mapped in 20 s (see the logs in " + logs + ")");
  x.onMap = nullptr;
  x.onRootDamage = nullptr;
  return msSince(c.started);
}

// Until Form1 (the horse) and Form3 (the targets) are mapped with both shapes set; firstMapMs
// gets the time to its first window.
double kakematoOpening(Observer& x, const Child& c, double& firstMapMs, const std::string& logs) {
  // Zero stands for not seen yet; the map callback writes only while it is zero, so later windows
  // do not move the time.
  firstMapMs = 0;
  auto ready = [&] {
    bool horse = false, targets = false;
    // Several windows may bear the same title; one of them with its shapes set is enough.
    for (auto& [w, win] : x.windows()) {
      if (!win.topLevel || !win.mapped) continue;
      if (win.title == "Form1" && !horse) horse = x.shapesSet(w);
      if (win.title == "Form3" && !targets) targets = x.shapesSet(w);
    }
    return horse && targets;
  };
  bool dirty = false;
  x.onMap = [&](xcb_window_t w) {
    dirty = true;
    if (firstMapMs == 0 && x.windows()[w].topLevel) firstMapMs = msSince(c.started);
  };
  x.onShape = [&](xcb_window_t, std::uint32_t, bool, bool) { dirty = true; };
  const bool ok = x.waitUntil(
      [&] {
        // The windows are looked over only after a map or shape event, not on every turn of the
        // wait.
        if (!dirty) return false;
        dirty = false;
        return ready();
      },
      30s);
  x.onMap = nullptr;
  x.onShape = nullptr;
  if (!ok) fail("Kakemato's opening scene did not show in 30 s (see the logs in " + logs + ")");
  return msSince(c.started);
}

// Moves the pointer to where a slow figure of eight over the screen stands, so long after start.
void chase(Observer& x, Clock::time_point start) {
  const double w = x.width(), h = x.height();
  // The place depends on the elapsed time alone, so uneven calls do not alter the path. On
  // 1024x768 it starts at 512, 384 and stays about 410 px to either side and 269 px up and down;
  // the height swings twice as fast, which makes the eight.
  const double t = msSince(start) / 1000.0;
  x.warp(static_cast<int>(w / 2 + w * 0.4 * std::sin(t * 0.9)), static_cast<int>(h / 2 + h * 0.35 * std::sin(t * 1.8)));
}

// What the desktop's processes ran since `before`, into r.
void addDesktop(Result& r, const Desktop& d, const std::map<pid_t, ProcessCpu>& before) {
  const DesktopCost cost = Desktop::costBetween(before, d.processes());
  r.desktop = d.name();
  r.wmMs = cost.wmMs;
  r.compositorMs = cost.compositorMs;
  r.otherMs = cost.otherMs;
}

}  // namespace

void Together::arrive(Observer& x) {
  // The count never goes down, so a Together serves one meeting only, and each party must arrive
  // exactly once.
  arrived_.fetch_add(1);
  if (!x.waitUntil([&] { return arrived_.load() >= parties_; }, 120s, [] {}, 5ms)) {
    fail("the runs measured together did not all start within 120 s");
  }
}

std::pair<int, int> startButton(Observer& x) {
  const auto find = [&]() -> std::optional<std::pair<int, int>> {
    const int w = std::min(120, x.width()), h = std::min(120, x.height());
    // The search covers the lower left corner of the screen, at most 120 px each way. On a height
    // of 768 top is 648, which is added again to get back to screen coordinates.
    const int top = x.height() - h;
    const auto pixels = x.grab(0, top, w, h);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h && !pixels.empty(); ++y) {
      for (int i = 0; i < w; ++i) {
        if (pixels[static_cast<std::size_t>(y) * w + i] == 0xff0000u) {
          sx += i;
          sy += y;
          ++n;
        }
      }
    }
    // The button's place is the mean of the pure red pixels; fewer than four do not count as a
    // button. An empty grab ends here too, which also avoids dividing by zero.
    if (n < 4) return std::nullopt;
    return std::make_pair(static_cast<int>(sx / n), top + static_cast<int>(sy / n));
  };
  std::optional<std::pair<int, int>> button;
  x.waitUntil([&] { return (button = find()).has_value(); }, 10s, [] {}, 20ms);
  if (!button) fail("cannot find Kakemato's red start button on the screen");
  return *button;
}

Child Runs::openKakemato(Desktop& d, const std::string& log, Result* r) {
  Child c = spawn({o_.kakemato}, d.display(), runtime_, log);
  double firstMapMs = 0;
  const double startup = kakematoOpening(d.x(), c, firstMapMs, o_.out);
  // Callers that do not want the start-up times, such as the idle run, pass no result.
  if (r) {
    r->startups.push_back(startup);
    r->firstMaps.push_back(firstMapMs);
  }
  return c;
}

Child Runs::openOther(Desktop& d, const std::vector<std::string>& argv, const std::string& name, bool onRoot,
                      Result& r) {
  Child c = spawn(argv, d.display(), runtime_, o_.log(name));
  r.startups.push_back(firstMap(d.x(), c, onRoot, o_.out));
  return c;
}

void Runs::endProgram(Observer& x, Child& c) {
  stop(c);
  // Its windows go with its connection.
  x.waitUntil(
      [&] {
        return std::none_of(x.windows().begin(), x.windows().end(),
                            [](const auto& w) { return w.second.topLevel && w.second.mapped; });
      },
      5s);
  // Comes after the wait, so that the unmapping is still seen against the known windows. Running
  // out of the 5 s is not an error.
  x.forget();
}

void Runs::measure(Desktop& d, const Child& c, Result& r, const std::function<void()>& begin,
                   const std::function<void()>& idle) {
  // All first readings are taken before the clock starts and begin() runs, and the second ones
  // follow the wait directly, so that little else falls between them.
  const auto desktop0 = d.processes();
  const double client0 = cpuMs(c.pid), server0 = cpuMs(d.server());
  const auto start = Clock::now();
  begin();
  d.x().waitUntil([] { return false; }, std::chrono::seconds(o_.seconds), idle);
  r.seconds = msSince(start) / 1000.0;
  r.clientMs = cpuMs(c.pid) - client0;
  r.serverMs = cpuMs(d.server()) - server0;
  addDesktop(r, d, desktop0);
  // VmHWM is the peak since the process started, not only of this window, and can be read only
  // while the process lives. 51200 kB gives 50 MB.
  r.rssMb = statusKb(c.pid, "VmHWM") / 1024.0;
}

void Runs::startupsInTurn(Desktop& d, Result& kakematoResult, Result& bareResult) {
  // Earlier times are dropped, so the medians rest on these alternating starts alone, where both
  // programs meet the same conditions.
  kakematoResult.startups.clear();
  kakematoResult.firstMaps.clear();
  bareResult.startups.clear();
  for (int i = 0; i < o_.startupRuns; ++i) {
    Child k = openKakemato(d, o_.log("kakemato-1024x768"), &kakematoResult);
    endProgram(d.x(), k);
    Child q = openOther(d, {o_.bare}, "bare Qt window", false, bareResult);
    endProgram(d.x(), q);
  }
}

Result Runs::other(Desktop& d, const std::string& name, const std::vector<std::string>& argv, bool movePointer,
                   bool onRoot, int startups, Together* together) {
  Observer& x = d.x();
  x.watchRoot(onRoot);
  Result r;
  r.name = name;
  r.screen = std::to_string(x.width()) + "x" + std::to_string(x.height());
  // Counts from 1 because the measured start below is the last one: with startups at 3, two are
  // opened and ended here and the third stays.
  for (int i = 1; i < startups; ++i) {
    Child c = openOther(d, argv, name, onRoot, r);
    endProgram(x, c);
  }
  Child c = openOther(d, argv, name, onRoot, r);
  // The first frames settle before the window opens.
  Frames frames;
  x.onChange = [&](Clock::time_point at) { frames.on(at); };
  // Meets the others once its window is up, so that differing start-up times do not shift the
  // shared seconds.
  if (together) together->arrive(x);
  Clock::time_point start;
  measure(
      d, c, r,
      [&] {
        start = Clock::now();
        frames.counting = true;
      },
      [&] {
        // For the cat to chase.
        if (movePointer) chase(x, start);
      });
  r.frames = frames.count;
  x.onChange = nullptr;
  endProgram(x, c);
  x.watchRoot(false);
  return r;
}

double Runs::pointerAlone(Desktop& d) { return pointerAlone(d, nullptr).serverMs; }

Result Runs::pointerAlone(Desktop& d, Together* together) {
  Result r;
  r.name = "pointer alone";
  if (together) together->arrive(d.x());
  const auto desktop0 = d.processes();
  const double server0 = cpuMs(d.server());
  const auto start = Clock::now();
  // The same pointer path as in other(), but with no program, which gives the X server's cost of
  // the pointer itself.
  d.x().waitUntil([] { return false; }, std::chrono::seconds(o_.seconds), [&] { chase(d.x(), start); });
  r.seconds = msSince(start) / 1000.0;
  r.serverMs = cpuMs(d.server()) - server0;
  addDesktop(r, d, desktop0);
  return r;
}

Idle Runs::idleAtOpening(Desktop& d, int forSeconds) {
  Idle idle;
  idle.seconds = forSeconds;
  if (forSeconds <= 0) return idle;
  Observer& x = d.x();
  Child c = openKakemato(d, o_.log("kakemato-idle"));
  // The opening's own events settle first.
  x.waitUntil([] { return false; }, 500ms);
  long last = contextSwitches(c.pid);
  const long first = last;
  const double server0 = cpuMs(d.server());
  const auto start = Clock::now();
  for (int s = 1; s <= forSeconds; ++s) {
    // Nothing to wait on but the time: the bench's own wake-ups must not reach the program.
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    x.waitUntil([] { return true; }, 0ms);
    const long now = contextSwitches(c.pid);
    // A second is listed once however many switches it had, while wakeups counts them all:
    // readings of 100, 100 and 103 give second 2 and three wake-ups.
    if (now != last) idle.at.push_back(s);
    last = now;
  }
  idle.wakeups = last - first;
  idle.serverMs = cpuMs(d.server()) - server0;
  endProgram(x, c);
  return idle;
}

std::vector<Result> Runs::floorsAlongside(const std::vector<FloorKind>& kinds, int runs,
                                          const std::function<void(Together&)>& alongside) {
  std::vector<Result> results(kinds.size());
  // The function passed as alongside must arrive exactly `runs` times, or everyone waits until the
  // time runs out.
  Together together(static_cast<int>(kinds.size()) + runs);
  std::vector<std::unique_ptr<Desktop>> desktops;
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    desktops.push_back(
        std::make_unique<Desktop>(1024, 768, o_.log("xvfb-1024x768-floor-" + std::to_string(i + 1)), o_.rawDamage));
    // The index and the desktop's pointer are captured by value, since the loop goes on and the
    // vector may move its elements. Each thread writes only its own slot of results, sized
    // beforehand.
    threads.emplace_back([&, i, desktop = desktops.back().get()] {
      results[i] = other(*desktop, kinds[i].first, kinds[i].second, false, false, 1, &together);
    });
  }
  alongside(together);
  for (std::thread& t : threads) t.join();
  return results;
}

// Apart from the runs a target compares, so that those are measured as they were before these floors.
std::vector<Result> Runs::qtFloors() {
  return floorsAlongside({{"floor, again", {o_.floor}},
                          {"floor under the targets", {o_.floor, "--targets"}},
                          {"floor in Qt, under the targets", {o_.floor, "--targets", "--qt"}}},
                         0, [](Together&) {});
}

std::pair<Result, Result> Runs::floorUnderArrows(Desktop& d) {
  Result alone = other(d, "floor", {o_.floor}, false);
  Result under = other(d, "floor under 100 arrows", {o_.floor, "--arrows"}, false);
  return {alone, under};
}

std::map<int, double> Runs::floorAlongsideArrows(Desktop& d, GallopMarks& marks) {
  Observer& x = d.x();
  Result r;
  Child c = openOther(d, {o_.floor, "--arrows"}, "floor under 100 arrows, beside the runs", false, r);
  Frames frames;
  frames.counting = true;
  x.onChange = [&](Clock::time_point at) { frames.on(at); };
  struct Begun {
    double serverMs;
    std::size_t frames;
  };
  std::map<int, Begun> begun;
  std::map<int, double> perFrameUs;
  // How many marks have been handled; since() is asked for those after it, so none is counted
  // twice.
  std::size_t seen = 0;
  xcb_window_t top = 0;
  for (const auto& [w, win] : x.windows())
    if (win.topLevel && win.title == "floor arrows") top = w;
  if (!top) fail("cannot find the floor's window of the arrows");
  const auto look = [&] {
    for (const GallopMarks::Mark& m : marks.since(seen)) {
      ++seen;
      if (m.begins && !m.arrows.shape.empty()) {
        // Under the run's own arrows; the change is handled, and its frame seen, before the count begins.
        x.reshape(top, {m.arrows.x, m.arrows.y, m.arrows.width, m.arrows.height}, m.arrows.shape);
        x.sync();
        x.waitUntil([] { return true; }, 0ms);
      }
      const Begun now{cpuMs(d.server()), frames.count};
      if (m.begins) {
        begun[m.run] = now;
      } else if (auto b = begun.find(m.run); b != begun.end() && now.frames > b->second.frames) {
        // From 200 ms and 50 frames at the beginning to 230 ms and 350 frames at the end makes 30
        // ms over 300 frames, 100 µs each. Without new frames the run gets no entry.
        perFrameUs[m.run] =
            (now.serverMs - b->second.serverMs) * 1000 / static_cast<double>(now.frames - b->second.frames);
      }
    }
  };
  x.waitUntil([&] { return marks.over(); }, 20min, look, 5ms);
  // One more look, for marks that came between the last one and the end.
  look();
  x.onChange = nullptr;
  endProgram(x, c);
  return perFrameUs;
}

ArrowRuns Runs::arrowsBesideTheFloor(Desktop& d, int runsWanted) {
  Desktop floorDesktop(d.x().width(), d.x().height(), o_.log("xvfb-3840x768-floor-beside"), o_.rawDamage);
  GallopMarks marks;
  std::map<int, double> floor;
  std::thread beside([&] { floor = floorAlongsideArrows(floorDesktop, marks); });
  ArrowRuns runs = arrows(d, runsWanted, &marks);
  // Must come before the join: the other thread waits for this, and without it would hold the join
  // for up to 20 minutes.
  marks.end();
  beside.join();
  // The map belongs to the other thread until the join. Runs without an entry keep the value they
  // had.
  for (const auto& [run, us] : floor) {
    if (run >= 0 && static_cast<std::size_t>(run) < runs.runs.size())
      runs.runs[static_cast<std::size_t>(run)].floorServerUs = us;
  }
  return runs;
}

}  // namespace deskbench
