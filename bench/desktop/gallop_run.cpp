// Kakemato's gallop: a run started by the red button, each message box
// answered by Return, and the next run started once the opening scene is back,
// for as long as the bench measures.
#include <algorithm>
#include <optional>

#include "bench/desktop/runs.h"

namespace deskbench {
namespace {

// What the run watches of Kakemato: the horse window's shapes, whose server times are the ticks
// within a run, and the message boxes it answers.
class GallopWatch {
 public:
  GallopWatch(Observer& x, std::pair<int, int> button, Result& r) : x_(x), button_(button), r_(r) {
    x_.onChange = [this](Clock::time_point at) { frames_.on(at); };
    x_.onShape = [this](xcb_window_t w, std::uint32_t time, bool bounding, bool) { shaped(w, time, bounding); };
    x_.onMap = [this](xcb_window_t w) { mapped(w); };
    x_.onUnmap = [this](xcb_window_t w) { unmapped(w); };
  }
  ~GallopWatch() {
    x_.onChange = nullptr;
    x_.onShape = nullptr;
    x_.onMap = nullptr;
    x_.onUnmap = nullptr;
  }
  GallopWatch(const GallopWatch&) = delete;
  GallopWatch& operator=(const GallopWatch&) = delete;

  // Frames count from now, and the first run starts.
  void begin() {
    frames_.counting = true;
    pressStart();
  }
  // Answers again a box that has not gone, presses again a press that did not start a run.
  void nudge() {
    if (box_ && boxSince_ && Clock::now() - *boxSince_ > 1s) {
      x_.enterInto(*box_);
      boxSince_ = Clock::now();
    }
    if (pressedAt_ && !galloping_ && Clock::now() - *pressedAt_ > 1s) pressStart();
  }
  std::size_t frames() const { return frames_.count; }
  int horseWindows() const { return static_cast<int>(horseWindows_.size()); }

 private:
  void pressStart() {
    x_.press(button_.first, button_.second);
    pressedAt_ = Clock::now();
  }

  // A frame's bounding shape may take two requests, its input shape is copied from it once.
  void shaped(xcb_window_t w, std::uint32_t time, bool bounding) {
    const Win& win = x_.windows()[w];
    if (bounding || !win.topLevel || win.title != "Form1") return;
    if (std::find(horseWindows_.begin(), horseWindows_.end(), w) == horseWindows_.end()) horseWindows_.push_back(w);
    if (awaitingRest_ && !box_) {
      awaitingRest_ = false;
      pressStart();
      return;
    }
    if (!galloping_ && pressedAt_) {
      galloping_ = true;  // the first tick after the press
      ++r_.runs;
      pressedAt_.reset();
      lastTick_ = time;
      return;
    }
    if (galloping_ && lastTick_) r_.intervals.push_back(static_cast<double>(time - *lastTick_));
    lastTick_ = time;
  }

  void mapped(xcb_window_t w) {
    Win& win = x_.windows()[w];
    if (!win.topLevel || win.frame || win.overrideRedirect || win.title.rfind("Form", 0) == 0) return;
    // A message box: the score (OK) or the question (Yes); Return takes the default.
    galloping_ = false;
    lastTick_.reset();
    box_ = w;
    boxSince_ = Clock::now();
    ++r_.boxes;
    x_.enterInto(w);
  }

  void unmapped(xcb_window_t w) {
    if (box_ && *box_ == w) {
      box_.reset();
      awaitingRest_ = true;
    }
  }

  Observer& x_;
  const std::pair<int, int> button_;
  Result& r_;
  Frames frames_;
  std::optional<std::uint32_t> lastTick_;  // server time of the horse's last shape
  bool galloping_ = false;                 // within a run: ticks are intervals
  std::optional<Clock::time_point> pressedAt_, boxSince_;
  bool awaitingRest_ = false;  // a box has gone: press once the resting frame shows
  std::optional<xcb_window_t> box_;
  std::vector<xcb_window_t> horseWindows_;
};

}  // namespace

Result Runs::kakemato(Desktop& d, const std::string& screen, int startups, Together* together) {
  Result r;
  r.name = "Kakemato";
  r.screen = screen;
  const std::string logged = o_.log("kakemato-" + screen + (d.name() == "none" ? "" : "-" + d.name()));
  for (int i = 1; i < startups; ++i) {
    Child c = openKakemato(d, logged, &r);
    endProgram(d.x(), c);
  }
  Child c = openKakemato(d, logged, &r);
  {
    GallopWatch watch(d.x(), startButton(d.x()), r);
    if (together) together->arrive(d.x());
    measure(
        d, c, r, [&] { watch.begin(); }, [&] { watch.nudge(); });
    r.frames = watch.frames();
    r.recreated = watch.horseWindows() - 1;
  }
  endProgram(d.x(), c);
  return r;
}

}  // namespace deskbench
