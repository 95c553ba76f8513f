/*
 * Writes a finished comparison's figures into a directory that must already exist, as
 * tab-separated tables and plain lists for plotting. The four writers run one after another and
 * share only the comparison they read, so their order does not matter. Opening a file replaces an
 * earlier one of the same name.
 */
#include "bench/desktop/raw_figures.h"

#include <fstream>

namespace deskbench {
namespace {

void writeSummary(const Comparison& c, const std::string& dir) {
  std::ofstream tsv(dir + "/summary.tsv");
  tsv << "program\tclient_ms_per_frame\tserver_ms_per_frame\n";
  for (const Result* r : c.rows()) {
    if (r->fps() < 1) continue;  // the bare window draws nothing: no frames to share its CPU
    const double f = static_cast<double>(r->frames);
    // Only this exact screen string earns the suffix; a 3840x768 row keeps its plain name.
    const std::string label = r->name + (r->screen == "3840x2160" ? " 4K" : "");
    tsv << label << "\t" << r->clientMs / f << "\t" << r->serverMs / f << "\n";
  }
}

void writeIntervals(const Comparison& c, const std::string& dir) {
  for (const Result* r : {&c.kakemato, &c.wide}) {
    // The screen is the only thing telling the two files apart, so both results must carry
    // different ones.
    std::ofstream f(dir + "/intervals-" + r->screen + ".txt");
    for (double v : r->intervals) f << v << "\n";
  }
}

// The rows of the 100-arrow run, the mean over the repetitions, for the picture.
void writeArrowRows(const Comparison& c, const std::string& dir) {
  std::ofstream tsv(dir + "/arrows.tsv");
  tsv << "arrows\tclient_us_per_tick\tserver_us_per_tick\n";
  for (const Bucket& bucket : kBuckets) {
    double client = 0, srv = 0;
    for (const ArrowRun& r : c.arrows.runs) {
      client += perTick(r, bucket).clientUs;
      srv += perTick(r, bucket).serverUs;
    }
    // A mean of the runs' own means: each run weighs the same, however many ticks it has in the
    // bucket.
    const auto runs = static_cast<double>(c.arrows.runs.size());
    tsv << bucket.label << "\t" << client / runs << "\t" << srv / runs << "\n";
  }
  // The floor has no ticks, so its cost is per frame: 30 ms over 600 frames gives 50 µs.
  for (const Result* f : {&c.floorWide, &c.floorWideUnderArrows}) {
    tsv << (f == &c.floorWide ? "floor, 0" : "floor, 100") << "\t"
        << f->clientMs * 1000 / static_cast<double>(f->frames) << "\t" << serverUsPerFrame(*f) << "\n";
  }
}

// Every tick of every run, for a closer look.
void writeArrowTicks(const Comparison& c, const std::string& dir) {
  std::ofstream ticks(dir + "/arrow-ticks.tsv");
  ticks << "run\ttick\tserver_ms\tphase\tarrows\tclient_us\tserver_us\n";
  const auto& runs = c.arrows.runs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t t = 0; t < runs[i].ticks.size(); ++t) {
      const Tick& one = runs[i].ticks[t];
      // Runs and ticks count from 1 here, and the phase is written as its enum number.
      ticks << i + 1 << "\t" << t + 1 << "\t" << one.serverTime << "\t" << static_cast<int>(one.phase) << "\t"
            << one.arrows << "\t" << one.clientUs << "\t" << one.serverUs << "\n";
    }
  }
}

}  // namespace

void writeRawFigures(const Comparison& c, const std::string& dir) {
  writeSummary(c, dir);
  writeIntervals(c, dir);
  writeArrowRows(c, dir);
  writeArrowTicks(c, dir);
}

}  // namespace deskbench
