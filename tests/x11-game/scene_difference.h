// The real screen against the headless desktop's for the same scene: only
// the pixels where the headless desktop shows a game window are compared;
// the rest is the player's desktop.
#pragma once

#include <sstream>
#include <string>

#include "rgn/platform/headless/desktop.h"
#include "tests/x11/xtest.h"

namespace xtest {

// The first game pixel in the top rows that the screen shows otherwise, or
// "" when all agree and there are enough of them to mean something.
inline std::string sceneDifference(const Image& shown, const Image& composed, int rows) {
  int compared = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < composed.width; ++x) {
      if (composed.at(x, y) == platform::headless::Desktop::desktopPixel(x, y)) continue;
      ++compared;
      if (shown.at(x, y) == composed.at(x, y)) continue;
      std::ostringstream out;
      out << "at " << x << "," << y << std::hex << " shown " << shown.at(x, y) << ", headless " << composed.at(x, y);
      return out.str();
    }
  }
  return compared > 300 ? "" : "too few game pixels";
}

}  // namespace xtest
