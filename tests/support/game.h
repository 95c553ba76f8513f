// The whole program started on a fresh headless desktop.
#pragma once

#include <utility>

#include "game/Form1.h"
#include "game/Form2.h"
#include "game/Form3.h"
#include "rgn/platform/forms/twips.h"
#include "tests/support/headless.h"

namespace testing_support {

struct Game : Headless {
  explicit Game(platform::headless::Settings settings = {}) : Headless(settings) { system.start<Form1>(); }
  Form1& f1() { return system.form<Form1>(); }
  Form2& f2() { return system.form<Form2>(); }
  Form3& f3() { return system.form<Form3>(); }
  // A pixel of the horse's body in every frame, relative to the horse's anchor.
  static std::pair<int, int> bodyPixel();
  // Screen points on the horse (now, or after `ticks` more steps) and on the button.
  std::pair<int, int> horsePoint(int ticks = 0) {
    const auto [bx, by] = bodyPixel();
    return {px(f1().HorseX) + 3 * ticks + bx, py(f1().HorseY) + by};
  }
  std::pair<int, int> buttonPoint() { return {6, desktop.settings().workAreaHeight - 40 + 6}; }
  bool pressHorse(int button = platform::vbLeftButton) {
    const auto [x, y] = horsePoint();
    return desktop.press(x, y, button);
  }
  bool pressButton(int button = platform::vbLeftButton) {
    const auto [x, y] = buttonPoint();
    return desktop.press(x, y, button);
  }
  void tick(int n = 1) { desktop.advance(60LL * n); }
  // Plays here a left press on the horse that the real program reported taking with the horse at
  // pixel horseX: in the middle of the tick that moved it there (inTick), or after that tick.
  void replayShot(int horseX, bool inTick) {
    const int steps = horseX / 3 - px(f1().HorseX) / 3;
    if (inTick) {
      tick(steps - 1);
      const auto [x, y] = horsePoint(1);
      desktop.queuePress(x, y, platform::vbLeftButton);
      tick();
    } else {
      tick(steps);
      pressHorse();
    }
  }
  // The pixel of a place in the game record, by the rule the engine placed its sprite with.
  int px(int twips) const { return platform::truncatedPixels(twips, desktop.metrics().twipsPerPixelX); }
  int py(int twips) const { return platform::truncatedPixels(twips, desktop.metrics().twipsPerPixelY); }
};

}  // namespace testing_support
