// The real game with the probe of tests/x11, the horse's state said on
// standard output whenever it changes, so that the fault tests know where
// to press and what shape to expect, and the game's state at each press, so
// that they know which ticks a press restarted. The shipped program has none.
#include <QObject>
#include <QTimer>
#include <string>

#include "assets/sprite_pictures.h"
#include "game/Form1.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/qt/run_program.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11/probe.h"

int main(int argc, char** argv) {
  QObject context;
  std::string said;
  return platform::qt::runProgram(
      argc, argv,
      [&](platform::System& system) {
        xtest::installQtProbe();
        system.start<Form1>();
        xtest::reportPresses(system);
        xtest::say({"ready"});
        // Polled from the event loop, nested ones included, so that it reads no half-made tick.
        auto* poll = new QTimer(&context);
        QObject::connect(poll, &QTimer::timeout, &context, [&system, &said] {
          if (system.ended()) return;
          const Form1& game = system.form<Form1>();
          const std::string now =
              std::to_string(platform::truncatedPixels(game.HorseX, platform::Screen::TwipsPerPixelX())) + "\t" +
              std::to_string(platform::truncatedPixels(game.HorseY, platform::Screen::TwipsPerPixelY())) + "\t" +
              std::to_string(game.GallopFrame) + "\t" + std::to_string(game.ArrowCount);
          if (now == said) return;
          said = now;
          xtest::say({"state", now});
        });
        poll->start(5);
      },
      ProgramIconPng());
}
