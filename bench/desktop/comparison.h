// The whole comparison, run in its order, and the two parts that run alone
// for a quick look (--only).
#pragma once

#include <string>
#include <vector>

#include "bench/desktop/arrow_run.h"
#include "bench/desktop/figures.h"
#include "bench/desktop/runs.h"

namespace deskbench {

// One desktop of scripts/desktops: Kakemato, oneko, the floor and the pointer alone over the same
// seconds, each on an X server of its own with that desktop on it.
struct DesktopRow {
  std::string desktop;
  Result kakemato, oneko, floor;
  Result pointer;  // the bench's pointer alone: its X server's and desktop's CPU, taken off oneko's
  Result onekoRaw;
  // Under openbox: Kakemato with no window manager over the same seconds.
  Result bareKakemato;
  bool hasBare = false;
};

// Everything the comparison measures.
struct Comparison {
  // At 1024 x 768 but wide, on 3840 x 2160. Kakemato at both sizes and the floor measured together.
  Result kakemato, wide, oneko, penguins, bare, floor;
  // Measured together after those: the floor again, under the targets, and in Qt under the targets.
  Result floorAgain, floorTargets, floorQt;
  double pointerServerMs = 0;   // the X server's CPU while only the bench's pointer moves
  double onekoServerRawMs = 0;  // oneko's X server CPU before the pointer's was taken off
  Idle idle;
  // On 3840 x 768: the 100-arrow runs, and the floor alone and under 100 arrows.
  ArrowRuns arrows;
  Result floorWide, floorWideUnderArrows;
  // Each desktop asked for, and the 100-arrow runs under openbox (when it is one of them).
  std::vector<DesktopRow> desktops;
  ArrowRuns arrowsOpenbox;

  // The rows of the table, in its order.
  std::vector<const Result*> rows() const {
    return {&kakemato, &oneko, &penguins, &bare, &floor, &floorAgain, &floorTargets, &floorQt, &wide};
  }
};

Comparison compare(Runs& runs, const Options& o);

// The gallop at 1024 x 768 with the floor beside it, then the floors run apart; the 100-arrow
// runs and the floors under them. Each prints its figures; no table is written.
void gallopAlone(Runs& runs, const Options& o);
void arrowsAlone(Runs& runs, const Options& o);
// The desktops and the 100-arrow runs under openbox, into c.
void desktopsPart(Runs& runs, const Options& o, Comparison& c);

}  // namespace deskbench
