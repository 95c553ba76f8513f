// What every part of the desktop bench uses: its clock, and its way to give up.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace deskbench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "kakemato-deskbench: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace deskbench
