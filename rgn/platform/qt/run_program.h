// The real program's main loop: Qt on X11 (through XWayland on a Wayland
// session), one back end and one run time, until the program ends.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "rgn/platform/forms/system.h"

namespace platform::qt {

// Runs start (which shows the start-up form) and then the event loop. Returns
// non-zero, having said why on one line of stderr, when there is no display.
// icon: PNG bytes of the program icon, for every window without its own.
int runProgram(int argc, char** argv, const std::function<void(System&)>& start,
               std::span<const std::uint8_t> icon = {});

}  // namespace platform::qt
