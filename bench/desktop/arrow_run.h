// The 100-arrow run's figures: the CPU of each tick of the horse, by where the
// run was and how many arrows hung as the tick began.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <xcb/xcb.h>

namespace deskbench {

// Where a run of the 100-arrow bench is: the first ticks settle, the horse
// gallops alone, the bench shoots until 100 arrows hang, a few ticks settle,
// and the horse gallops on under the 100 arrows until the run ends.
enum class Phase { Warmup, Gallop, Shooting, Settling, Full };
constexpr int kWarmupTicks = 10, kGallopTicks = 300, kSettleTicks = 5;

// One tick of the horse: the CPU from its first shape change to the next tick's,
// which holds the tick's shot and target frames, as the phase and arrows it began with.
struct Tick {
  Phase phase;
  int arrows;
  double clientUs, serverUs;
  std::uint32_t serverTime;  // of its first shape change, ms
};

struct ArrowRun {
  std::vector<Tick> ticks;
  int presses = 0, shotStarts = 0, arrows = 0;
  bool ended = false;
  // The floor's X server CPU per frame under this run's 100 arrows, on a server of its own, over the
  // seconds this run galloped under them; NAN when it was not measured so.
  double floorServerUs = NAN;
  // The boxes of the targets' window's bounding shape with the 100 arrows hanging.
  std::size_t arrowBoxes = 0;
};

// The targets' window of a run with its arrows hanging: where it stands on the screen, and its
// bounding shape in its own coordinates.
struct HangingArrows {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<xcb_rectangle_t> shape;
};

// Where each run's gallop under 100 arrows begins, with the arrows it hangs under, and ends, told
// by the thread that runs them to one that measures the floor over the same seconds under them.
class GallopMarks {
 public:
  struct Mark {
    int run;
    bool begins;
    HangingArrows arrows;  // as it begins
  };
  void mark(int run, bool begins, HangingArrows arrows = {}) {
    const std::lock_guard<std::mutex> lock(m_);
    marks_.push_back({run, begins, std::move(arrows)});
  }
  // The marks after the first `seen`.
  std::vector<Mark> since(std::size_t seen) {
    const std::lock_guard<std::mutex> lock(m_);
    return seen < marks_.size() ? std::vector<Mark>(marks_.begin() + static_cast<std::ptrdiff_t>(seen), marks_.end())
                                : std::vector<Mark>{};
  }
  void end() { over_.store(true); }
  bool over() const { return over_.load(); }

 private:
  std::mutex m_;
  std::vector<Mark> marks_;
  std::atomic<bool> over_{false};
};

// The runs on one Kakemato, and its peak RSS before and after them.
struct ArrowRuns {
  std::vector<ArrowRun> runs;
  int screenWidth = 0;
  double openingRssMb = 0, rssMb = 0;
};

// The rows of the table: ticks of a phase whose arrows, as the tick began, lie in [from, to).
struct Bucket {
  const char* label;
  Phase phase;
  int from, to;
};
inline constexpr Bucket kBuckets[] = {
    {"0, gallop only", Phase::Gallop, 0, 1},      {"0-10, shooting", Phase::Shooting, 0, 10},
    {"40-50, shooting", Phase::Shooting, 40, 50}, {"90-100, shooting", Phase::Shooting, 90, 100},
    {"100, gallop only", Phase::Full, 100, 101},
};
// The rows the targets compare.
inline constexpr const Bucket& kNoArrows = kBuckets[0];
inline constexpr const Bucket& kFewArrows = kBuckets[1];
inline constexpr const Bucket& kManyArrows = kBuckets[3];
inline constexpr const Bucket& kAllArrows = kBuckets[4];

struct PerTick {
  std::size_t n = 0;
  double clientUs = NAN, serverUs = NAN;
  double totalUs() const { return clientUs + serverUs; }
};

PerTick perTick(const ArrowRun& run, const Bucket& b);

}  // namespace deskbench
