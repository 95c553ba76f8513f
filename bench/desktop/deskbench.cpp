// The desktop comparison: Kakemato, oneko, xpenguins, a bare Qt window and the
// floor (our own X client that replays the gallop's shapes), each for the same
// time on a 1024 x 768 Xvfb server, measured by an X client of ours that watches
// their windows (shape, configure, map and damage events), presses Kakemato's
// start button, answers its message boxes and moves the pointer for oneko.
// Kakemato, the floor and Kakemato on a 3840 x 2160 server run together, each on
// a server of its own; the others alone. Then the 100-arrow run on a 3840 x 768
// server: the CPU of each tick as the arrows hanging at the top grow.
//
//   kakemato-deskbench --kakemato PATH --bare PATH --floor PATH --out DIR
//                      [--oneko PATH] [--xpenguins PATH] [--seconds N]
//                      [--repetitions N] [--idle-seconds N] [--only gallop|arrows]
//                      [--raw-damage] [--fail-on-miss]
//
// It prints the table with each target's PASS or FAIL (the exit status is 3 on
// a FAIL only with --fail-on-miss), and writes into DIR: table.md, summary.tsv
// (the bars), intervals-1024x768.txt and intervals-3840x2160.txt (the tick
// intervals, ms), arrows.tsv (the 100-arrow rows, the floor's last),
// arrow-ticks.tsv (every tick) and arrows-top-N.ppm (the top of the screen as
// run N ends).
//
// The parts: options (the command line), desktop and observer (the X servers
// and the bench's client on them), runs, gallop_run and arrow_run (what each
// run does and measures), comparison (the runs in their order), report and
// methodology.md (the table and its text), raw_figures (the files for the picture).
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/desktop/comparison.h"
#include "bench/desktop/options.h"
#include "bench/desktop/raw_figures.h"
#include "bench/desktop/report.h"
#include "bench/desktop/runs.h"

using namespace deskbench;

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) return 2;
  const Options& o = *options;
  signal(SIGPIPE, SIG_IGN);
  mkdir(o.out.c_str(), 0755);
  char runtime[] = "/tmp/kakemato-deskbench-XXXXXX";
  if (!mkdtemp(runtime)) fail("mkdtemp failed");
  Runs runs(o, runtime);

  // The programs leave their own files there (D-Bus's): it goes with them.
  const auto removeRuntime = [&] { std::filesystem::remove_all(runtime); };
  if (o.only == "gallop" || o.only == "arrows") {
    if (o.only == "gallop") gallopAlone(runs, o);
    if (o.only == "arrows") arrowsAlone(runs, o);
    removeRuntime();
    return 0;
  }
  if (o.only == "desktops") {
    Comparison c;
    desktopsPart(runs, o, c);
    removeRuntime();
    const std::string table = desktopReport(c, o);
    std::printf("%s", table.c_str());
    std::ofstream(o.out + "/desktops.md") << table;
    return o.failOnMiss && !allMet(desktopTargets(c)) ? 3 : 0;
  }
  const Comparison c = compare(runs, o);
  removeRuntime();

  const std::vector<Target> met = targets(c);
  const std::string table = report(c, met, o);
  std::printf("%s", table.c_str());
  std::ofstream(o.out + "/table.md") << table;
  writeRawFigures(c, o.out);
  return o.failOnMiss && !allMet(met) ? 3 : 0;
}
