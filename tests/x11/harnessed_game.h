// The game harness (tests/x11-game/game_harness.cpp) run by a test on a real
// X server: the game on the real back end, its three windows, and what the
// harness's probe says of its message boxes. What the x11-game and x11-screens
// tests start alike; each test asserts on what it reads.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace xtest {

class HarnessedGame : public Program {
 public:
  // environment as for Program; the game's windows are looked for by open().
  HarnessedGame(const std::string& harness, const std::vector<std::string>& environment = {});

  // Waits until the harness says it is ready, then finds the horse's, the shot
  // line's and the targets' windows among those x manages.
  ::testing::AssertionResult open(Display& x);
  xcb_window_t horse = 0, shotLine = 0, targets = 0;

  // Every line it said, one to a line and indented: for a failed test's message.
  std::string said() const;

  // What the probe says of the next message box: its text, empty when none
  // comes in time; its buttons, for answer().
  std::string nextMessageBox(std::chrono::milliseconds timeout);
  // Presses the button of the message box last read whose text, without its
  // '&', is text, once the box shows; box gets where the box stands.
  ::testing::AssertionResult answer(Display& x, const std::string& text, Rect* box = nullptr);

 private:
  std::vector<std::pair<std::string, Rect>> buttons_;  // as the probe gives them, in the box
};

}  // namespace xtest
