// Kakemato: loading the game's start-up form starts the program.
#include "assets/sprite_pictures.h"
#include "game/Form1.h"
#include "rgn/platform/qt/run_program.h"

int main(int argc, char** argv) {
  return platform::qt::runProgram(
      argc, argv, [](platform::System& system) { system.start<Form1>(); }, ProgramIconPng());
}
