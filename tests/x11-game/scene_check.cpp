// Waits until the X screen shows the game's opening scene exactly as the
// headless desktop draws it, for the install checks that start the real
// program by hand:
//
//   kakemato-scene-check SECONDS SHOT.png HEADLESS.png
//
// Only the pixels where the headless desktop shows a game window are
// compared; the rest is the player's desktop. The work area is the window
// manager's, or the whole screen without one. Both pictures are written
// either way; the exit status is 0 when they agree.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tests/support/game.h"
#include "tests/x11-game/scene_difference.h"
#include "tests/x11/xtest.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kakemato-scene-check SECONDS SHOT.png HEADLESS.png\n";
    return 2;
  }
  try {
    xtest::Display x;
    const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
    const int work = area.size() >= 4 ? static_cast<int>(area[1] + area[3]) : x.height();
    testing_support::Game headless({x.width(), x.height(), work, 19, 15});
    const xtest::Image composed = headless.desktop.compose();
    xtest::Image shown;
    std::string wrong = "nothing read";
    const bool same = xtest::waitFor(
        [&] {
          shown = x.grabScreen();
          wrong = xtest::sceneDifference(shown, composed, composed.height);
          return wrong.empty();
        },
        std::chrono::seconds(std::atoi(argv[1])));
    const bool written = xtest::writePng(shown, argv[2]) && xtest::writePng(composed, argv[3]);
    if (!same) std::cerr << "kakemato-scene-check: " << wrong << "\n";
    return same && written ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kakemato-scene-check: " << e.what() << "\n";
    return 1;
  }
}
