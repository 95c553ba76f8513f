// A fresh headless desktop and platform for one test.
#pragma once

#include "rgn/platform/forms/system.h"
#include "rgn/platform/headless/desktop.h"

namespace testing_support {

struct Headless {
  explicit Headless(platform::headless::Settings settings = {}) : desktop(settings), system(desktop) {}
  platform::headless::Desktop desktop;
  platform::System system;
};

}  // namespace testing_support
