/*
 * Replays a reported run on a headless desktop, cuts every composed screen into two strips of
 * distinct frames, and matches pictures against them. The RunFrames constructor does the replay:
 * it ticks the game up to each press, and after each tick stores what the strips show, keeping the
 * shot line's places apart from the frames. The comparing functions then need only a picture and a
 * filled StripFrames; they index the picture with the frame's width, so it must have exactly the
 * strip's size. The exact search allows for the shot line, while the nearest-frame search counts
 * plain pixel differences.
 */
#include "tests/x11-game/run_frames.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "game/Form1.h"
#include "game/Form2.h"
#include "game/Form3.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/window.h"
#include "tests/support/game.h"

namespace xtest {
namespace {

// The run's last frame stands while its score box is open: it is taken before the box is answered.
class BoxWatchingDesktop : public platform::headless::Desktop {
 public:
  using Desktop::Desktop;
  std::function<void()> beforeBox;
  int messageBox(const std::string& text, int style, const std::string& caption) override {
    // The hook must run before the base class answers, since the screen may change once the box is
    // answered. An unset hook is skipped, as calling an empty std::function throws.
    if (beforeBox) beforeBox();
    return Desktop::messageBox(text, style, caption);
  }
};

Rect rectOf(const platform::Window& w) { return {w.x(), w.y(), w.width(), w.height()}; }

// Right and bottom edges are exclusive, so rectangles that merely touch give the empty Rect{}.
// Callers test its width or let their loops run zero times.
Rect intersection(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return right > left && bottom > top ? Rect{left, top, right - left, bottom - top} : Rect{};
}

bool inside(const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }

// The strip's rows of the composed screen where a game window other than skip shows, the backdrop elsewhere.
Image gameOnly(const Image& composed, const platform::System& system, const platform::Window* skip,
               const StripFrames& strip, std::uint32_t backdrop) {
  Image out;
  out.width = composed.width;
  out.height = strip.height;
  // Everything starts as backdrop, and only pixels under a game window are copied over it, so the
  // desktop's own picture never gets into a frame.
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, backdrop);
  const Rect rows{0, strip.top, composed.width, strip.height};
  for (const platform::Window* w : system.stack()) {
    if (w == skip || !w->visible() || w->width() == 0 || w->height() == 0) continue;
    const Rect whole = rectOf(*w);
    std::vector<Rect> shown;
    if (const platform::Region* shape = w->shape()) {
      for (const RECT& r : shape->rects()) {
        // Shape rectangles count from the window's corner: they are moved to screen pixels, then
        // cut to the window, because a shape may reach past its edges.
        shown.push_back(intersection({r.left + w->x(), r.top + w->y(), r.right - r.left, r.bottom - r.top}, whole));
      }
    } else {
      shown.push_back(whole);
    }
    for (const Rect& s : shown) {
      const Rect r = intersection(s, rows);
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
          // Pixels come from the finished composition, so overlapping windows copy the same value
          // and stacking order does not matter. With the strip at row 440, screen row 450 lands in
          // row 10.
          out.pixels[static_cast<std::size_t>(y - strip.top) * out.width + x] = composed.at(x, y);
        }
      }
    }
  }
  return out;
}

bool onLine(const StripFrames& strip, int x, int y) {
  return std::any_of(strip.lines.begin(), strip.lines.end(), [&](const Rect& l) { return inside(l, x, y); });
}

// Where the shot line stood, the picture shows the frame alone or, from the frame the shot was
// loosed in to the next, the line over it or under it.
bool lineWhole(const Image& picture, int index, const StripFrames& strip, std::size_t l) {
  const Image& frame = strip.frames[static_cast<std::size_t>(index)];
  const Rect& line = strip.lines[l];
  const std::uint32_t backdrop = strip.backdrop;
  // Checks the line's rectangle pixel by pixel; wanted turns the frame's pixel into the one the
  // picture must have there.
  const auto all = [&](const std::function<std::uint32_t(std::uint32_t)>& wanted) {
    for (int y = line.y; y < line.y + line.height; ++y) {
      for (int x = line.x; x < line.x + line.width; ++x) {
        if (picture.at(x, y) != wanted(frame.at(x, y))) return false;
      }
    }
    return true;
  };
  if (all([](std::uint32_t f) { return f; })) return true;
  // A line stored over frame 4 is accepted with frames 4 and 5 only.
  if (index != strip.lineFrames[l] && index != strip.lineFrames[l] + 1) return false;
  const std::uint32_t first = picture.at(line.x, line.y);
  // The line may cover everything, or show only where the frame has backdrop, or, when framed,
  // leave one flat colour. Flat backdrop is refused: it would mean that game pixels are missing,
  // as a frame with only backdrop here has already matched above.
  return all([&](std::uint32_t) { return strip.lineColour; }) ||
         all([&](std::uint32_t f) { return f == backdrop ? strip.lineColour : f; }) ||
         (strip.lineFramed && first != backdrop && all([&](std::uint32_t) { return first; }));
}

bool shows(const Image& picture, int index, const StripFrames& strip) {
  const Image& frame = strip.frames[static_cast<std::size_t>(index)];
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* a = picture.pixels.data() + static_cast<std::size_t>(y) * frame.width;
    const std::uint32_t* b = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
    const bool crossed = std::any_of(strip.lines.begin(), strip.lines.end(),
                                     [&](const Rect& l) { return y >= l.y && y < l.y + l.height; });
    // Rows that no line crosses must match whole. In the others the line's pixels are left out
    // here and judged by lineWhole afterwards.
    if (!crossed) {
      if (!std::equal(a, a + frame.width, b)) return false;
      continue;
    }
    for (int x = 0; x < frame.width; ++x) {
      if (a[x] != b[x] && !onLine(strip, x, y)) return false;
    }
  }
  for (std::size_t l = 0; l < strip.lines.size(); ++l) {
    if (!lineWhole(picture, index, strip, l)) return false;
  }
  return true;
}

}  // namespace

RunFrames::RunFrames(const platform::headless::Settings& settings, const std::vector<Press>& presses,
                     std::uint32_t backdrop, int topRows, int bottomRows) {
  BoxWatchingDesktop desktop(settings);
  platform::System system(desktop);
  system.start<Form1>();
  Form1& game = system.form<Form1>();
  const platform::Window& line = system.form<Form2>().window();
  const Rect screen{0, 0, settings.width, settings.height};
  targets.top = 0;
  targets.height = topRows;
  horse.top = settings.workAreaHeight - bottomRows;
  horse.height = bottomRows;
  for (StripFrames* s : {&targets, &horse}) s->backdrop = backdrop;

  bool ended = false;
  // Called after every tick and once more as the score box opens. After that, ended turns it into
  // a no-op, so nothing drawn after the box's answer joins the run.
  const auto record = [&] {
    if (ended) return;
    const Image composed = desktop.compose();
    const Rect at = intersection(rectOf(line), screen);
    for (StripFrames* s : {&targets, &horse}) {
      // Each strip is judged alone: a line crossing the targets' strip does not keep the horse's
      // strip from getting its frame.
      const Rect crossed = intersection(at, {0, s->top, settings.width, s->height});
      if (crossed.width > 0) {
        // A tick that shows the line draws nothing else into the strip: its frame is the one before or after.
        const Rect inStrip{crossed.x, crossed.y - s->top, crossed.width, crossed.height};
        // A line seen again in the same place is stored once, with the index of the frame it first
        // stood over. Both lists grow together, so one index serves both.
        if (std::find(s->lines.begin(), s->lines.end(), inStrip) == s->lines.end()) {
          s->lines.push_back(inStrip);
          s->lineFrames.push_back(static_cast<int>(s->frames.size()) - 1);
        }
        // Sampled in screen pixels, halfway down the visible part of the line.
        s->lineColour = composed.at(at.x, at.y + at.height / 2);
        continue;
      }
      Image frame = gameOnly(composed, system, &line, *s, backdrop);
      // Only the last frame is compared, so an equal picture may return later under another index.
      // The strips change at different ticks, so their indices do not correspond.
      if (s->frames.empty() || s->frames.back().pixels != frame.pixels) s->frames.push_back(std::move(frame));
    }
  };
  desktop.beforeBox = [&] {
    record();
    ended = true;
  };
  // Truncates twips just as the press report does, so that the two positions can be compared
  // exactly.
  const auto px = [&] { return platform::truncatedPixels(game.HorseX, desktop.metrics().twipsPerPixelX); };
  const auto tick = [&](int n) {
    for (int i = 0; i < n && !ended; ++i) {
      desktop.advance(60);
      record();
    }
  };
  const auto [bodyX, bodyY] = testing_support::Game::bodyPixel();
  // The point on the horse's body after the given number of further ticks, at 3 pixels a tick. The
  // body offsets are copied by name because C++17 lambdas cannot capture structured bindings.
  const auto horsePoint = [&, bodyX = bodyX, bodyY = bodyY](int ticks) {
    return std::pair{px() + 3 * ticks + bodyX,
                     platform::truncatedPixels(game.HorseY, desktop.metrics().twipsPerPixelY) + bodyY};
  };

  // Stores the opening scene as the first frame, before the button's press sets the game going.
  record();
  if (presses.empty() || presses.front().playState != "w") {
    fault = "the run's first press was not the button's";
    return;
  }
  desktop.press(6, settings.workAreaHeight - 34, platform::vbLeftButton);
  for (std::size_t i = 1; i < presses.size() && fault.empty() && !ended; ++i) {
    const Press& p = presses[i];
    // Ticks still to play: from 12 to a reported 30 pixels is 10 - 4 = 6. A press between ticks
    // may need none, but one during a tick needs at least the step it joins.
    const int steps = p.horseX / 3 - px() / 3;
    if (p.button != 1 || steps < (p.inTick ? 1 : 0)) {
      fault = "press " + std::to_string(i) + " (button " + std::to_string(p.button) + " with the horse at " +
              std::to_string(p.horseX) + ") cannot be played again";
      break;
    }
    if (p.inTick) {
      // It came in during the frame of the step that brought the horse there, and joined that frame's events.
      tick(steps - 1);
      // The horse has yet to take this step, so the press aims one tick ahead of where it stands
      // now.
      const auto [x, y] = horsePoint(1);
      desktop.queuePress(x, y, platform::vbLeftButton);
      tick(1);
    } else {
      tick(steps);
      const auto [x, y] = horsePoint(0);
      desktop.press(x, y, platform::vbLeftButton);
    }
    // The count of steps assumes 3 pixels a tick; this check catches a replay that has drifted
    // from the report.
    if (px() != p.horseX)
      fault = "press " + std::to_string(i) + " did not land with the horse at " + std::to_string(p.horseX) +
              " but at " + std::to_string(px());
  }
  // A run crosses the screen in a few hundred ticks.
  for (int guard = 0; !ended && guard < 100000; ++guard) tick(1);
  if (!ended && fault.empty()) fault = "the run did not end";
}

int frameShown(const Image& picture, const StripFrames& strip, int from) {
  const int count = static_cast<int>(strip.frames.size());
  // With 8 frames and from at 5, the search goes 5, 6, 7, then 4 down to 0. Without frames both
  // loops are skipped and the result is -1.
  from = std::clamp(from, 0, std::max(count - 1, 0));
  for (int i = from; i < count; ++i) {
    if (shows(picture, i, strip)) return i;
  }
  for (int i = from - 1; i >= 0; --i) {
    if (shows(picture, i, strip)) return i;
  }
  return -1;
}

bool showsLine(const Image& picture, const StripFrames& strip, bool inFrame) {
  return std::any_of(strip.lines.begin(), strip.lines.end(), [&](const Rect& line) {
    // A framed line's colour is not known beforehand, so its first pixel sets it and the rest must
    // agree.
    const std::uint32_t colour = inFrame ? picture.at(line.x, line.y) : strip.lineColour;
    if (inFrame && (colour == strip.lineColour || colour == strip.backdrop)) return false;
    for (int y = line.y; y < line.y + line.height; ++y) {
      for (int x = line.x; x < line.x + line.width; ++x) {
        if (picture.at(x, y) != colour) return false;
      }
    }
    return true;
  });
}

Mismatch nearestFrame(const Image& picture, const StripFrames& strip, int near) {
  Mismatch best;
  best.pixels = std::numeric_limits<int>::max();
  const int count = static_cast<int>(strip.frames.size());
  // Looks at ten frames either side: near 30 of 35 gives 20 to 34. A negative near searches them
  // all.
  const int first = near < 0 ? 0 : std::max(near - 10, 0), last = near < 0 ? count : std::min(near + 11, count);
  for (int i = first; i < last; ++i) {
    const Image& frame = strip.frames[static_cast<std::size_t>(i)];
    int differ = 0;
    for (std::size_t p = 0; p < frame.pixels.size(); ++p) differ += picture.pixels[p] != frame.pixels[p] ? 1 : 0;
    // Strictly less, so the earliest of equally near frames wins.
    if (differ < best.pixels) {
      best.pixels = differ;
      best.frame = i;
    }
  }
  // No frame was in range: frame stays -1 and pixels keeps the int maximum, so check frame first.
  if (best.frame < 0) return best;
  const Image& frame = strip.frames[static_cast<std::size_t>(best.frame)];
  best.difference = picture;
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (picture.at(x, y) == frame.at(x, y)) continue;
      best.difference.pixels[static_cast<std::size_t>(y) * frame.width + x] = 0xff00ff;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  // Only the row is shifted, as strips start at column 0. Differences in columns 3 to 5 give a
  // width of 3; with none, the box stays as it was made.
  if (right >= 0) best.box = {left, top + strip.top, right - left + 1, bottom - top + 1};
  return best;
}

}  // namespace xtest
