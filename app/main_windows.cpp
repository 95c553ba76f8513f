// Kakemato on Windows: loading the game's start-up form starts the program.
#include "game/Form1.h"
#include "rgn/platform/win32/run_program.h"

int main() {
  return platform::win32::runProgram(
      [](platform::win32::Win32Backend&, platform::System& system) { system.start<Form1>(); });
}
