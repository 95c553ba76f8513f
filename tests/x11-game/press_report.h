// Runs inside the game under test: says the game's state as each press
// reaches the program, on standard output, so that a test knows at which
// tick its press landed. One line a press:
//
//   press   BUTTON X Y HORSEX WHEN PLAYSTATE
//
// BUTTON as X numbers them (1 left, 2 middle, 3 right); X Y the press on
// the screen and HORSEX the horse's left edge, in device pixels; WHEN is
// "in-tick" when the press came during a tick's frame, whose pending events
// it joins, else "between-ticks".
#pragma once

#include <optional>
#include <string>

#include "tests/x11/program.h"

namespace platform {
class System;
}

namespace xtest {

// Starts saying; needs the QApplication, and the game started on system.
void reportPresses(platform::System& system);

// A press line as the test reads it; nullopt for any other line.
struct Press {
  int button = 0, x = 0, y = 0, horseX = 0;
  bool inTick = false;
  std::string playState;
};
inline std::optional<Press> pressOf(const std::string& line) {
  const auto f = fields(line);
  if (f.size() < 6 || f[0] != "press") return std::nullopt;
  Press press{std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4]), f[5] == "in-tick", ""};
  // An empty state ends the line.
  if (f.size() > 6) press.playState = f[6];
  return press;
}

}  // namespace xtest
