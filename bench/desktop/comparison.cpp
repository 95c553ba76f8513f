/*
 * Runs the desktop measurements in a fixed order and gathers their results. The measuring itself
 * is done by Runs, while this code decides which programs share a stretch of time, which follow
 * one another, and on which Desktop each one runs. The compare function fills a Comparison step by
 * step, and later steps build on earlier ones, such as start-ups added to a Kakemato result that
 * already exists. The gallopAlone and arrowsAlone functions take a part of the same measurements
 * and print them instead of returning them.
 */
#include "bench/desktop/comparison.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

namespace deskbench {
namespace {

// Kakemato at both sizes and the floor: the runs a target compares, over the same time. The wide
// screen's desktop starts before the floor's.
void gallopsTogether(Runs& runs, const Options& o, Desktop& small, Comparison& c) {
  Desktop wide(3840, 2160, o.log("xvfb-3840x2160"), o.rawDamage);
  std::vector<Result> floors = runs.floorsAlongside({{"floor", {o.floor}}}, 2, [&](Together& together) {
    // The two threads write different members of c, so they need no lock between them.
    std::thread wideRun([&] { c.wide = runs.kakemato(wide, "3840x2160", o.startupRuns, &together); });
    // Its start-ups are taken in turn with the bare Qt window's, later.
    c.kakemato = runs.kakemato(small, "1024x768", 1, &together);
    // Joined before the callback returns, because the thread uses the callback's reference to
    // together.
    wideRun.join();
  });
  c.floor = std::move(floors[0]);
}

// The rest at 1024 x 768, one after another.
void othersInTurn(Runs& runs, const Options& o, Desktop& d, Comparison& c) {
  c.pointerServerMs = runs.pointerAlone(d);
  c.oneko = runs.other(d, "oneko", {o.oneko}, true);
  // The raw figure is kept before the next line overwrites it with the pointer's share taken off.
  c.onekoServerRawMs = c.oneko.serverMs;
  c.oneko.serverMs = std::max(0.0, c.oneko.serverMs - c.pointerServerMs);
  c.penguins = runs.other(d, "xpenguins", {o.xpenguins}, false, true);
  c.bare = runs.other(d, "bare Qt window", {o.bare}, false);
  // Both results must be filled by now: c.kakemato comes from gallopsTogether, c.bare from the
  // line above.
  runs.startupsInTurn(d, c.kakemato, c.bare);
  c.idle = runs.idleAtOpening(d, o.idleSeconds);
}

// The pointer's own cost taken off oneko's: what is left is the cat's.
Result withoutPointer(Result oneko, const Result& pointer) {
  // Each share is held at zero on its own, since the two runs are measured separately: 40 ms less
  // a pointer's 45 ms gives 0, not -5. The client's time is left as measured.
  oneko.serverMs = std::max(0.0, oneko.serverMs - pointer.serverMs);
  oneko.wmMs = std::max(0.0, oneko.wmMs - pointer.wmMs);
  oneko.compositorMs = std::max(0.0, oneko.compositorMs - pointer.compositorMs);
  oneko.otherMs = std::max(0.0, oneko.otherMs - pointer.otherMs);
  return oneko;
}

DesktopRow desktopRow(Runs& runs, const Options& o, const std::string& name) {
  DesktopRow row;
  row.desktop = name;
  row.hasBare = name == "openbox";
  const SessionStart session{name, o.session, o.xtool, o.out};
  // Must equal the number of threads below that are handed together: four, and a fifth for openbox
  // only.
  const int parties = row.hasBare ? 5 : 4;
  std::vector<std::unique_ptr<Desktop>> desktops;
  desktops.reserve(parties);
  for (int i = 0; i < parties; ++i) {
    // The first four desktops get the named session. The fifth, there only for openbox, gets an
    // empty SessionStart and serves bareKakemato.
    desktops.push_back(std::make_unique<Desktop>(1024, 768, o.log("xvfb-" + name + "-" + std::to_string(i + 1)),
                                                 o.rawDamage, i < 4 ? session : SessionStart{}));
  }
  Together together(parties);
  std::vector<std::thread> threads;
  // Each thread has a desktop and a member of row to itself, so row may be read only after the
  // joins.
  threads.emplace_back([&] { row.kakemato = runs.kakemato(*desktops[0], "1024x768", 1, &together); });
  threads.emplace_back([&] { row.onekoRaw = runs.other(*desktops[1], "oneko", {o.oneko}, true, false, 1, &together); });
  threads.emplace_back([&] { row.floor = runs.other(*desktops[2], "floor", {o.floor}, false, false, 1, &together); });
  threads.emplace_back([&] { row.pointer = runs.pointerAlone(*desktops[3], &together); });
  if (row.hasBare)
    threads.emplace_back([&] { row.bareKakemato = runs.kakemato(*desktops[4], "1024x768", 1, &together); });
  for (std::thread& t : threads) t.join();
  row.oneko = withoutPointer(row.onekoRaw, row.pointer);
  return row;
}

}  // namespace

void desktopsPart(Runs& runs, const Options& o, Comparison& c) {
  for (const std::string& name : o.desktops) {
    std::fprintf(stderr, "kakemato-deskbench: desktop %s\n", name.c_str());
    c.desktops.push_back(desktopRow(runs, o, name));
  }
  // Without openbox in the list, c.arrowsOpenbox keeps its initial value.
  if (std::find(o.desktops.begin(), o.desktops.end(), "openbox") == o.desktops.end()) return;
  Desktop d(3840, 768, o.log("xvfb-3840x768-openbox"), o.rawDamage, {"openbox", o.session, o.xtool, o.out});
  c.arrowsOpenbox = runs.arrows(d, o.repetitions);
}

Comparison compare(Runs& runs, const Options& o) {
  Comparison c;
  {
    Desktop d(1024, 768, o.log("xvfb-1024x768"), o.rawDamage);
    gallopsTogether(runs, o, d, c);
    // The results are taken by position: the floor again, then targets, then Qt.
    std::vector<Result> floors = runs.qtFloors();
    c.floorAgain = std::move(floors[0]);
    c.floorTargets = std::move(floors[1]);
    c.floorQt = std::move(floors[2]);
    othersInTurn(runs, o, d, c);
  }
  // The 1024 x 768 desktop has gone with its block, so the two never run side by side.
  Desktop d(3840, 768, o.log("xvfb-3840x768"), o.rawDamage);
  c.arrows = runs.arrowsBesideTheFloor(d, o.repetitions);
  std::tie(c.floorWide, c.floorWideUnderArrows) = runs.floorUnderArrows(d);
  desktopsPart(runs, o, c);
  return c;
}

void gallopAlone(Runs& runs, const Options& o) {
  // Kakemato's place is made first so that it prints first. The callback fills it before the loop
  // body appends anything, as floorsAlongside has returned by then.
  std::vector<Result> all{Result()};
  {
    Desktop d(1024, 768, o.log("xvfb-1024x768"), o.rawDamage);
    for (Result& f : runs.floorsAlongside({{"floor", {o.floor}}}, 1, [&](Together& together) {
           all[0] = runs.kakemato(d, "1024x768", o.startupRuns, &together);
         }))
      all.push_back(std::move(f));
  }
  for (Result& f : runs.qtFloors()) all.push_back(std::move(f));
  for (const Result& r : all) {
    std::printf("%s: %.1f frames/s, client %.0f ms, X server %.0f ms, %.3f ms per frame, start-up %.0f ms\n",
                r.name.c_str(), r.fps(), r.clientMs, r.serverMs, r.perFrame(), median(r.startups));
  }
}

void arrowsAlone(Runs& runs, const Options& o) {
  ArrowRuns arrows;
  std::pair<Result, Result> floors;
  {
    Desktop d(3840, 768, o.log("xvfb-3840x768"), o.rawDamage);
    arrows = runs.arrowsBesideTheFloor(d, o.repetitions);
    floors = runs.floorUnderArrows(d);
  }
  for (const ArrowRun& r : arrows.runs) {
    for (const Bucket& bucket : kBuckets) {
      // A bucket that no tick falls in has n of 0 and NAN times, which also makes the ratios below
      // NAN.
      const PerTick p = perTick(r, bucket);
      std::printf("%-20s %4zu ticks, client %4.0f, X server %5.0f µs/tick\n", bucket.label, p.n, p.clientUs,
                  p.serverUs);
    }
    // For example, 300 µs under 100 arrows against 200 µs with none prints 1.50.
    std::printf("gallop-only X server ratio, 100 arrows to none: %.2f\n",
                perTick(r, kAllArrows).serverUs / perTick(r, kNoArrows).serverUs);
    std::printf(
        "the floor under the run's 100 arrows (%zu boxes) over the same seconds: X server %.0f µs/frame, "
        "ratio %.2f\n",
        r.arrowBoxes, r.floorServerUs, perTick(r, kAllArrows).serverUs / r.floorServerUs);
  }
  const auto& [alone, under] = floors;
  std::printf("floor: X server %.0f µs/frame alone, %.0f under 100 arrows: ratio %.2f\n", serverUsPerFrame(alone),
              serverUsPerFrame(under), serverUsPerFrame(under) / serverUsPerFrame(alone));
}

}  // namespace deskbench
