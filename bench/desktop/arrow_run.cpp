// The 100-arrow run, repeated: a run started by the red button, and a press on
// the horse's body whenever the last shot has landed (about every 145 ms),
// until 100 arrows hang; then the horse gallops on alone to the end of the run.
// Nothing is asked of the program or the server while it runs: the ticks are
// the horse window's shape changes, and an arrow is the shot line's shape going
// empty again, which a shot's resolution does just before it records the arrow.
#include "bench/desktop/arrow_run.h"

#include <time.h>

#include <fstream>
#include <iomanip>
#include <optional>

#include "bench/desktop/proc.h"
#include "bench/desktop/runs.h"

namespace deskbench {

PerTick perTick(const ArrowRun& run, const Bucket& b) {
  PerTick p;
  double client = 0, server = 0;
  for (const Tick& t : run.ticks) {
    if (t.phase != b.phase || t.arrows < b.from || t.arrows >= b.to) continue;
    ++p.n;
    client += t.clientUs;
    server += t.serverUs;
  }
  if (p.n > 0) {
    p.clientUs = client / static_cast<double>(p.n);
    p.serverUs = server / static_cast<double>(p.n);
  }
  return p;
}

namespace {

// The top rows of the screen as a binary PPM picture.
void writePpm(const std::string& path, Observer& x, int rows) {
  const auto pixels = x.grab(0, 0, x.width(), rows);
  if (pixels.empty()) return;
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << x.width() << " " << rows << "\n255\n";
  for (std::uint32_t p : pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    f.write(rgb, 3);
  }
}

// What the runs press and watch of the one Kakemato they run on.
struct ArrowScene {
  pid_t client, server;
  xcb_window_t horse, line, targets;
  std::pair<int, int> button;
  // The horse's body in every gallop frame, at the start of the run.
  int bodyX, bodyY;
  std::string out;     // where the phases and the pictures go
  GallopMarks* marks;  // told where each run's gallop under the arrows begins and ends, when given
};

// One run: its ticks by the horse window's shapes, its arrows by the shot line's, its shots
// pressed, and its two message boxes answered.
class ArrowWatch {
 public:
  ArrowWatch(Observer& x, const ArrowScene& scene, int rep) : x_(x), s_(scene), rep_(rep) {
    x_.onShape = [this](xcb_window_t w, std::uint32_t time, bool bounding, bool empty) {
      shaped(w, time, bounding, empty);
    };
    x_.onMap = [this](xcb_window_t w) { mapped(w); };
    x_.onUnmap = [this](xcb_window_t w) {
      if (box_ && *box_ == w) {
        box_.reset();
        ++boxesAnswered_;
      }
    };
  }
  ~ArrowWatch() {
    x_.onShape = nullptr;
    x_.onMap = nullptr;
    x_.onUnmap = nullptr;
  }
  ArrowWatch(const ArrowWatch&) = delete;
  ArrowWatch& operator=(const ArrowWatch&) = delete;

  // The opening scene has shown (again, after Yes).
  bool restShown() const { return restShown_; }
  void start() {
    started_ = true;
    x_.press(s_.button.first, s_.button.second);
    pressedButton_ = Clock::now();
  }
  bool done() const { return run_.ended && boxesAnswered_ >= 2 && !box_; }
  // Answers again a box that has not gone, presses again a press that did not start the run, and
  // shoots.
  void nudge() {
    const auto now = Clock::now();
    if (box_ && boxSince_ && now - *boxSince_ > 1s) {
      x_.enterInto(*box_);
      boxSince_ = now;
    }
    if (n_ == 0 && pressedButton_ && now - *pressedButton_ > 1s) {
      x_.press(s_.button.first, s_.button.second);
      pressedButton_ = now;
    }
    if (phase_ == Phase::Shooting && run_.arrows < 100) shootWhenLanded(now);
  }
  ArrowRun take() { return std::move(run_); }

 private:
  // The next shot once the last has landed and its tick is done, or again when a press was lost.
  void shootWhenLanded(Clock::time_point now) {
    const bool landed =
        !awaitingShot_ && (!lastPress_ || now - *lastPress_ >= 130ms) && (!lastLanding_ || now - *lastLanding_ >= 25ms);
    if (landed || (awaitingShot_ && now - *lastPress_ > 400ms)) {
      x_.press(3 * n_ + s_.bodyX, s_.bodyY);
      lastPress_ = now;
      awaitingShot_ = true;
      ++run_.presses;
    }
  }

  void beginTick(std::uint32_t time) {
    const double client = cpuMs(s_.client), srv = cpuMs(s_.server);
    if (n_ > 0)
      run_.ticks.push_back({tickPhase_, tickArrows_, (client - client0_) * 1000, (srv - server0_) * 1000, *tickTime_});
    tickTime_ = time;
    client0_ = client;
    server0_ = srv;
    ++n_;
    if (phase_ == Phase::Warmup && n_ > kWarmupTicks) phase_ = Phase::Gallop;
    if (phase_ == Phase::Gallop && n_ > kWarmupTicks + kGallopTicks) phase_ = Phase::Shooting;
    if (phase_ == Phase::Settling && n_ >= settleUntil_) phase_ = Phase::Full;
    if (phase_ != tickPhase_) notePhase();
    if (phase_ == Phase::Full && tickPhase_ != Phase::Full && s_.marks) s_.marks->mark(rep_, true, arrows_);
    tickPhase_ = phase_;
    tickArrows_ = run_.arrows;
  }

  // Where each phase began, on the monotonic clock (perf record -k mono), to profile one phase.
  void notePhase() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    std::ofstream(s_.out + "/phases.txt", std::ios::app)
        << "run " << rep_ + 1 << " phase " << static_cast<int>(phase_) << " at " << ts.tv_sec << "." << std::setw(9)
        << std::setfill('0') << ts.tv_nsec << "\n";
  }

  // The shot line shows at its shot's place, and shows nothing again when the shot lands.
  void lineShaped(bool onScreen) {
    if (!started_ || run_.ended) return;
    if (onScreen && !lineOut_) ++run_.shotStarts;
    if (!onScreen && lineOut_) {
      ++run_.arrows;
      awaitingShot_ = false;
      lastLanding_ = Clock::now();
      if (run_.arrows >= 100 && phase_ == Phase::Shooting) {
        phase_ = Phase::Settling;
        settleUntil_ = n_ + kSettleTicks;
        keepArrows();
      }
    }
    lineOut_ = onScreen;
  }

  // The arrows as they hang, read in the ticks that settle, which no row counts: the floor beside
  // the runs gallops under these.
  void keepArrows() {
    const auto at = x_.geometry(s_.targets);
    if (!at) return;
    arrows_ = {at->x, at->y, at->w, at->h, x_.bounding(s_.targets)};
    run_.arrowBoxes = arrows_.shape.size();
  }

  void shaped(xcb_window_t w, std::uint32_t time, bool bounding, bool empty) {
    if (w == s_.line && bounding) lineShaped(!empty);
    if (w != s_.horse) return;
    if (!started_) {
      restShown_ = true;
      return;
    }
    if (run_.ended) return;
    // A tick's shape changes come together, ticks at least a beat apart: as the server's
    // times tell, or as they came here when the server's clock stood still in between.
    const auto now = Clock::now();
    if (!lastShape_ || time - *lastShape_ > 25 || now - *lastShapeSeen_ > 40ms) beginTick(time);
    lastShape_ = time;
    lastShapeSeen_ = now;
  }

  void mapped(xcb_window_t w) {
    Win& win = x_.windows()[w];
    if (!win.topLevel || win.frame || win.overrideRedirect || win.title.rfind("Form", 0) == 0) return;
    // The score, then the question: the tick that shows them is not counted. The arrows
    // still hang while the score shows: the top of the screen is kept, to look at.
    if (started_ && !run_.ended) {
      writePpm(s_.out + "/arrows-top-" + std::to_string(rep_ + 1) + ".ppm", x_, 40);
      if (phase_ == Phase::Full && s_.marks) s_.marks->mark(rep_, false);
    }
    run_.ended = run_.ended || started_;
    box_ = w;
    boxSince_ = Clock::now();
    x_.enterInto(w);
  }

  Observer& x_;
  const ArrowScene& s_;
  const int rep_;
  ArrowRun run_;
  int n_ = 0, settleUntil_ = 0;
  Phase phase_ = Phase::Warmup, tickPhase_ = phase_;
  int tickArrows_ = 0;
  double client0_ = 0, server0_ = 0;
  bool started_ = false, lineOut_ = false, awaitingShot_ = false, restShown_ = false;
  int boxesAnswered_ = 0;
  std::optional<std::uint32_t> lastShape_, tickTime_;
  std::optional<Clock::time_point> lastShapeSeen_;
  std::optional<Clock::time_point> pressedButton_, lastPress_, lastLanding_, boxSince_;
  std::optional<xcb_window_t> box_;
  HangingArrows arrows_;
};

}  // namespace

ArrowRuns Runs::arrows(Desktop& d, int runsWanted, GallopMarks* marks) {
  Observer& x = d.x();
  Child c = openKakemato(d, o_.log("kakemato-arrows"));
  ArrowScene scene{c.pid, d.server(), 0, 0, 0, startButton(x), 0, 0, o_.out, marks};
  for (const auto& [w, win] : x.windows()) {
    if (!win.topLevel) continue;
    if (win.title == "Form1") scene.horse = w;
    if (win.title == "Form2") scene.line = w;
    if (win.title == "Form3") scene.targets = w;
  }
  if (!scene.horse || !scene.line || !scene.targets) fail("cannot find Kakemato's horse window, shot line and targets");
  // 22 px right of the horse's left edge, 11 px below its top, which stands 28 px above the bottom
  // of the work area (the screen, without a window manager).
  scene.bodyX = 22;
  scene.bodyY = x.height() - 28 + 11;
  ArrowRuns result;
  result.screenWidth = x.width();
  result.openingRssMb = statusKb(c.pid, "VmHWM") / 1024.0;

  for (int rep = 0; rep < runsWanted; ++rep) {
    ArrowWatch watch(x, scene, rep);
    x.waitUntil([&] { return watch.restShown() || rep == 0; }, 5s);
    watch.start();
    if (!x.waitUntil([&] { return watch.done(); }, 240s, [&] { watch.nudge(); }, 5ms))
      fail("the 100-arrow run did not end with its two message boxes in 240 s");
    result.runs.push_back(watch.take());
  }
  result.rssMb = statusKb(c.pid, "VmHWM") / 1024.0;
  endProgram(x, c);
  return result;
}

}  // namespace deskbench
