// The real game on the Win32 back end, saying on standard output what it
// shows and the game's state at each press, so that the tests under Wine
// (wine_test.cpp) can read the texts of its native boxes, menus and dialog,
// where to press in them, and at which tick a press landed. The shipped
// program says nothing. One tab-separated line each:
//
//   ready   WIDTH HEIGHT WORKAREAHEIGHT SCALE TIMER     (TIMER: high-resolution or plain)
//   press   BUTTON X Y HORSEX WHEN PLAYSTATE            (as the Qt harness says it)
//   tick    PLAYSTATE                                   (a tick of the game's timer has ended)
//   menu    X Y W H, then item KIND CHECKED ENABLED X Y W H TEXT lines, then end
//   msgbox  TITLE, then label and button lines, then end
//   window  TITLE, then label TEXT FACE X Y W H and button TEXT DEFAULT X Y W H lines, then end
//
// Places are in pixels of the screen.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/Form1.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/win32/run_program.h"

namespace {

void say(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += '\t';
    for (char c : f) line += c == '\t' ? ' ' : c == '\n' ? ' ' : c;
  }
  line += '\n';
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // Lines end in \n alone, as the tests read them.
  _setmode(_fileno(stdout), _O_BINARY);
  return platform::win32::runProgram(
      [](platform::win32::Win32Backend& backend, platform::System& system) {
        backend.onPress = [&system](const platform::Form&, int x, int y, int button) {
          for (platform::Form* f : system.forms()) {
            auto* game = dynamic_cast<Form1*>(f);
            if (!game) continue;
            const int k = platform::truncatedPixels(game->HorseX, platform::Screen::TwipsPerPixelX());
            say({"press", std::to_string(button == platform::vbRightButton ? 3 : button), std::to_string(x),
                 std::to_string(y), std::to_string(k), game->Timer1.ticking() ? "in-tick" : "between-ticks",
                 game->PlayState});
          }
        };
        system.start<Form1>();
        Form1& game = system.form<Form1>();
        game.Timer1.onTimer = [&game, tick = game.Timer1.onTimer] {
          tick();
          say({"tick", game.PlayState});
        };
        const platform::ScreenMetrics m = backend.metrics();
        say({"ready", std::to_string(m.width), std::to_string(m.height), std::to_string(m.workAreaHeight),
             std::to_string(backend.scale()), backend.highResolutionTimer() ? "high-resolution" : "plain"});
      },
      say);
}
