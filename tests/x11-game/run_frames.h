// Every frame the headless desktop draws for a run of the real game, strip
// by strip, and whether a picture of the real screen shows one of them whole.
// A strip is a band of rows across the screen that one game window draws in
// (the horse's along the bottom, the targets' along the top); its frames are
// the game's pixels over the player's backdrop colour, in the order the run
// draws them. The shot line is a window of its own that crosses the targets'
// strip for one tick a shot: a picture may show it there with the frame the
// shot was loosed in or with the next (where the arrow hangs), and not with any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rgn/platform/headless/desktop.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11/xtest.h"

namespace xtest {

struct StripFrames {
  int top = 0, height = 0;      // the rows, in the screen's pixels
  std::vector<Image> frames;    // consecutive ones differ
  std::vector<Rect> lines;      // where the shot line stood in the strip, in the strip's pixels
  std::vector<int> lineFrames;  // for each, the frame it stood over
  std::uint32_t lineColour = 0;
  std::uint32_t backdrop = 0;  // what shows where no game window does
  // The line stands in a window manager's frame, which the X server draws itself: as the line
  // goes, its column shows the frame's background until the window manager copies the line's
  // empty shape onto the frame, a moment later.
  bool lineFramed = false;
};

// Plays the run the real game reported on the headless desktop: the button's
// press, then each press that followed where the horse stood when it came,
// until the run ends with its score. fault says why it could not follow them.
struct RunFrames {
  RunFrames(const platform::headless::Settings& settings, const std::vector<Press>& presses, std::uint32_t backdrop,
            int topRows, int bottomRows);
  StripFrames targets, horse;
  std::string fault;
};

// The frame of strip a picture of its rows shows whole, looked for first from
// frame `from` on; -1 when it shows none.
int frameShown(const Image& picture, const StripFrames& strip, int from);

// Whether a picture of the strip shows the shot line whole where it stood at some tick;
// inFrame: in one colour of neither the line nor the backdrop, as a framed line that goes does.
bool showsLine(const Image& picture, const StripFrames& strip, bool inFrame = false);

// How a picture that shows no frame differs from the nearest frame around
// frame `near`: for the report, and for the pictures saved with it.
struct Mismatch {
  int frame = -1;
  int pixels = 0;
  Rect box;          // in the screen's pixels
  Image difference;  // the picture with the pixels that differ in magenta
};
Mismatch nearestFrame(const Image& picture, const StripFrames& strip, int near);

}  // namespace xtest
