// The real program's main loop on Windows: one back end and one run time,
// until the program ends.
#pragma once

#include <functional>

#include "rgn/platform/forms/system.h"
#include "rgn/platform/win32/win32_backend.h"

namespace platform::win32 {

// Runs start (which shows the start-up form) and then the message loop; the
// process ends with the program, with status 0. report: see Win32Backend.
int runProgram(const std::function<void(Win32Backend&, System&)>& start, Report report = {});

}  // namespace platform::win32
