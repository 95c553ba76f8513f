// The real game on the real back end, with the probe that reports the Qt
// menus, message boxes and dialogs it opens on standard output, so that the
// X tests can read their texts, and the game's state at each press, so that
// they know at which tick it landed. The shipped program has neither.
#include "assets/sprite_pictures.h"
#include "game/Form1.h"
#include "rgn/platform/qt/run_program.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11/probe.h"

int main(int argc, char** argv) {
  return platform::qt::runProgram(
      argc, argv,
      [](platform::System& system) {
        xtest::installQtProbe();
        system.start<Form1>();
        xtest::reportPresses(system);
        xtest::say({"ready"});
      },
      ProgramIconPng());
}
