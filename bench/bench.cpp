// What a frame costs: regions, canvas surfaces, the engine's frames and the
// game's tick, each at a small and a large screen where the screen could matter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "game/Form1.h"
#include "game/Form3.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/headless/desktop.h"

using namespace platform;

namespace {

// The frames are timed five times over: the median, and the least, which is
// what a frame costs when nothing else on a shared machine gets in the way.
void timedFiveTimes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

headless::Settings screenOf(const benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  return {w, h, h - 30, 19, 15};
}

// A block of 56 rectangles: a staircase of one-row bands, the longest list a sprite may have.
struct Block56 {
  RGNDATAHEADER rdh{32, RDH_RECTANGLES, 56, 56 * 16, {0, 0, 60, 56}};
  RECT rects[56];
  Block56() {
    for (int i = 0; i < 56; ++i) rects[i] = {i % 7, i, 40 + i % 11, i + 1};
  }
};

void RegionMakeOffsetOr(benchmark::State& state) {
  headless::Desktop desktop;
  System system(desktop);
  const Block56 block;
  const XFORM identity{1, 0, 0, 1, 0, 0};
  HRGN frame = ExtCreateRegion(&identity, sizeof block, reinterpret_cast<const RGNDATA*>(&block));
  int x = 0;
  for (auto _ : state) {
    const HRGN r = ExtCreateRegion(&identity, sizeof block, reinterpret_cast<const RGNDATA*>(&block));
    OffsetRgn(r, (x += 3) % 900, 5);
    CombineRgn(r, frame, r, RGN_OR);
    DeleteObject(frame);
    frame = r;
    // A frame holds a few sprites: show it, as the engine does, every few unions.
    if (x % 9 == 0) {
      RECT box{};
      GetRgnBox(frame, &box);
      DeleteObject(frame);
      frame = ExtCreateRegion(&identity, sizeof block, reinterpret_cast<const RGNDATA*>(&block));
    }
  }
  DeleteObject(frame);
  state.SetLabel("ns per make + offset + OR");
}
BENCHMARK(RegionMakeOffsetOr);

struct Painted : Form {
  Painted() : Form("Painted") {
    Move(0, 0, Screen::Width(), Screen::Height());
    Work.Move(0, 0, Screen::Width(), Screen::Height());
  }
  PictureBox Work{*this, "Work"};
};

void CanvasClearAndCopy(benchmark::State& state) {
  headless::Desktop desktop(screenOf(state));
  System system(desktop);
  Painted& f = system.form<Painted>();
  const int w = desktop.settings().width, h = desktop.settings().height;
  for (auto _ : state) {
    f.Work.Cls();
    f.Cls();
    BitBlt(f.hDC(), 0, 0, w, h, f.Work.hDC(), 0, 0, SRCCOPY);
  }
}
BENCHMARK(CanvasClearAndCopy)->Args({1024, 768})->Args({3840, 2160});

struct Canvas : Form {
  Canvas() : Form("Canvas") {
    setBorderStyle(0);
    setBackColor(RGB(0, 0, 0));
  }
};

void GallopFrame(benchmark::State& state) {
  headless::Desktop desktop(screenOf(state));
  System system(desktop);
  Canvas& c = system.form<Canvas>();
  MakeRGNWindow(c, 0);
  int frame = 0, x = 0;
  const int y = GetWorkAreaHeight() - PixelToTwipY(28);
  for (auto _ : state) {
    x = (x + PixelToTwipX(3)) % PixelToTwipX(900);
    PutRGNSprite(1 + frame, c, x, y);
    PutRGNSprite(16, c, x + PixelToTwipX(6), y - PixelToTwipY(11));
    PutRGNSprite(0, c, 0, GetWorkAreaHeight() - PixelToTwipY(40));
    ShowRGNWindow(c);
    benchmark::DoNotOptimize(c.window().shape()->pixman());
    frame = (frame + 1) % 10;
  }
  state.SetLabel("per frame");
}
BENCHMARK(GallopFrame)->Args({1024, 768})->Args({3840, 2160})->Apply(timedFiveTimes);

void FullestTargetFrame(benchmark::State& state) {
  headless::Desktop desktop(screenOf(state));
  System system(desktop);
  Canvas& c = system.form<Canvas>();
  MakeRGNWindow(c, 1);
  const int w = desktop.settings().width;
  const int targets[3] = {w / 4 / 3 * 3, w / 2 / 3 * 3, w * 3 / 4 / 3 * 3};
  for (auto _ : state) {
    for (int t : targets) {
      PutRGNSprite(13, c, PixelToTwipX(t - 5), 0);
      PutRGNSprite(14, c, PixelToTwipX(t + 5), 0);
    }
    for (int j = 0; j < 100; ++j) PutRGNSprite(15, c, PixelToTwipX(30 + j * 9), PixelToTwipY(j % 2 ? 8 : 0));
    ShowRGNWindow(c);
    // A display reads the new shape at once.
    benchmark::DoNotOptimize(c.window().shape()->pixman());
  }
  state.SetLabel("per frame of 6 halves and 100 arrows");
}
BENCHMARK(FullestTargetFrame)->Args({1024, 768})->Args({3840, 2160})->Apply(timedFiveTimes);

// A whole run on the headless desktop: 342 ticks with 50 shots resolved.
void TickOverARun(benchmark::State& state) {
  std::int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    headless::Desktop desktop;
    System system(desktop);
    system.start<Form1>();
    desktop.answerMessageBox(vbNo);
    const auto body = [] { return std::pair{30, 738 - 28 + 20}; }();
    state.ResumeTiming();
    desktop.press(6, 738 - 40 + 6, vbLeftButton);
    int shots = 0;
    while (!system.ended()) {
      Form1& f = system.form<Form1>();
      if (shots < 50 && f.PlayState.empty() && f.HorseX > 0) {
        desktop.press(f.HorseX / 15 + body.first, body.second, vbLeftButton);
        ++shots;
      }
      desktop.advance(60);
      ++ticks;
    }
  }
  state.counters["us_per_tick"] =
      benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("one run");
}
BENCHMARK(TickOverARun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
