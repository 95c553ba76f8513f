// A fresh headless desktop and platform for one test.
#pragma once

#include "rgn/platform/headless/desktop.h"
#include "rgn/platform/system.h"

namespace testing_support {

struct Headless {
  explicit Headless(platform::headless::Settings settings = {}) : desktop(settings), system(desktop) {}
  platform::headless::Desktop desktop;
  platform::System system;
};

}  // namespace testing_support
