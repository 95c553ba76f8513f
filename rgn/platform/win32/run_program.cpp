/*
 * Wires back end and run time together, lets start fill them, syncs once, then loops.
 */
#include "rgn/platform/win32/run_program.h"

namespace platform::win32 {

int runProgram(const std::function<void(Win32Backend&, System&)>& start, Report report) {
  Win32Backend backend(std::move(report));
  System system(backend);
  start(backend, system);
  backend.sync();
  backend.run();
}

}  // namespace platform::win32
