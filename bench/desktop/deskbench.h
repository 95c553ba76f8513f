// What every part of the desktop bench uses: its clock, and its way to give up.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace deskbench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Ends every process this bench started (its X servers, the programs, the desktops' sessions
// with what they started), which a failure midway would otherwise leave running.
void stopChildren();

[[noreturn]] inline void fail(const std::string& what) {
  // The first failure ends the bench; another thread that fails with it, as its X server goes, waits for that.
  static std::atomic<bool> failing{false};
  if (failing.exchange(true)) {
    for (;;) std::this_thread::sleep_for(1s);
  }
  std::fprintf(stderr, "kakemato-deskbench: %s\n", what.c_str());
  stopChildren();
  std::exit(1);
}

}  // namespace deskbench
