// What a run measures of a program, and the figures made of it.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bench/desktop/deskbench.h"

namespace deskbench {

struct Stats {
  std::size_t n = 0;
  double mean = 0, sd = 0, max = 0;
};
Stats stats(const std::vector<double>& v);
double median(std::vector<double> v);

struct Result {
  std::string name;
  std::string screen;
  double seconds = 0;
  std::string desktop = "none";  // the window manager it ran under
  double clientMs = 0, serverMs = 0;
  // The desktop's processes meanwhile: its window manager (with its compositor when that is one
  // program), a compositor of its own, the rest (its session bus).
  double wmMs = 0, compositorMs = 0, otherMs = 0;
  double rssMb = 0;
  std::size_t frames = 0;
  std::vector<double> startups;   // ms
  std::vector<double> firstMaps;  // Kakemato: exec to its first window mapped, ms
  std::vector<double> intervals;  // Kakemato only, ms
  int boxes = 0, runs = 0, recreated = 0;
  double fps() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
  // No figure for a program that hardly draws (the bare window): its CPU is not that of frames.
  double allMs() const { return clientMs + serverMs + wmMs + compositorMs + otherMs; }
  // Everything the frames cost: the client, the X server and the desktop.
  double perFrame() const { return fps() >= 1 ? allMs() / static_cast<double>(frames) : NAN; }
};

inline double serverUsPerFrame(const Result& r) {
  return r.frames > 0 ? r.serverMs * 1000 / static_cast<double>(r.frames) : NAN;
}

// Bursts of change events less than this apart are one frame.
constexpr auto kFrameGap = 15ms;

struct Frames {
  std::size_t count = 0;
  std::optional<Clock::time_point> last;
  bool counting = false;
  void on(Clock::time_point at) {
    if (!counting) return;
    if (!last || at - *last > kFrameGap) ++count;
    last = at;
  }
};

}  // namespace deskbench
