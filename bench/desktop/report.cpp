/*
 * Turns the measured comparison into Markdown tables and into targets, each of them a sentence, a
 * figure and a verdict. Every group of targets is worked out from the comparison alone, and
 * targets() joins the groups in a fixed order. The caller hands that list back to report(), which
 * prints it between the tables and the text on the method; desktopReport() works out its own. A
 * figure that was not measured travels as NaN: fmt prints a dash for it, and a verdict that
 * compares it comes out as not met.
 */
#include "bench/desktop/report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>

#include "bench/desktop/methodology_text.h"
#include "bench/desktop/proc.h"

namespace deskbench {
namespace {

// --- the targets -------------------------------------------------------------

// A ratio of two rows of the 100-arrow run, one figure per repetition.
std::vector<double> ratios(const ArrowRuns& arrows, const std::function<double(const ArrowRun&)>& of) {
  std::vector<double> out;
  for (const ArrowRun& r : arrows.runs) out.push_back(of(r));
  return out;
}

// Two decimals, in the order of the repetitions: 1.234 and 1.5 give "1.23, 1.50".
std::string listed(const std::vector<double>& v) {
  std::string out;
  for (double r : v) out += (out.empty() ? "" : ", ") + fmt(r, 2);
  return out;
}

// Met when every repetition's ratio is within the limit.
bool within(const std::vector<double>& v, double limit) {
  // all_of holds for an empty list, so emptiness is asked first: a run that never took place must
  // not pass. A NaN ratio fails too, as no comparison with it is true.
  return !v.empty() && std::all_of(v.begin(), v.end(), [&](double r) { return r <= limit; });
}

std::vector<Target> frameTargets(const Comparison& c) {
  const Result& k = c.kakemato;
  // Half of oneko's, unless that is below the floor of the same gallop: then the floor and a quarter.
  const double halfOneko = 0.5 * c.oneko.perFrame();
  // With oneko at 0.40 ms and the floor at 0.15, half is 0.20, not below the floor, and is the
  // target. With the floor at 0.24, half falls below it and the target becomes 1.25 x 0.24 = 0.30
  // ms.
  const double perFrameTarget = halfOneko < c.floor.perFrame() ? 1.25 * c.floor.perFrame() : halfOneko;
  // The text tells which target applies by exact equality. That works because perFrameTarget is
  // either a plain copy of halfOneko or a quarter above a floor that is itself above halfOneko.
  // The two floors under the targets are divided by floorAgain, not by floor, since those are the
  // ones measured together; they inform the reader and do not enter the verdict.
  return {
      {"CPU per frame, client + server, at most oneko's",
       fmt(k.perFrame(), 3) + " ms against " + fmt(c.oneko.perFrame(), 3) + " ms", k.perFrame() <= c.oneko.perFrame()},
      {"CPU per frame, client + server, at most half of oneko's, or the floor x 1.25 when half is below the floor",
       fmt(k.perFrame(), 3) + " ms against " + fmt(perFrameTarget, 3) + " ms (" +
           (perFrameTarget == halfOneko ? "half of oneko's" : "the floor x 1.25") + "); ratio to oneko " +
           fmt(k.perFrame() / c.oneko.perFrame(), 2) + ", to the floor (" + fmt(c.floor.perFrame(), 3) + " ms) " +
           fmt(k.perFrame() / c.floor.perFrame(), 2) + "; measured together, the floor in Qt under the targets " +
           fmt(c.floorQt.perFrame() / c.floorAgain.perFrame(), 2) + " x the floor, under the targets alone " +
           fmt(c.floorTargets.perFrame() / c.floorAgain.perFrame(), 2) + " x",
       k.perFrame() <= perFrameTarget},
  };
}

std::vector<Target> arrowTargets(const Comparison& c) {
  // Both buckets come from the same repetition, so differences between repetitions stay out of the
  // ratio. For example, 90 µs with many arrows against 72 µs with few gives 1.25, within the limit
  // of 1.5.
  const std::vector<double> shotGrowth = ratios(
      c.arrows, [](const ArrowRun& r) { return perTick(r, kManyArrows).serverUs / perTick(r, kFewArrows).serverUs; });
  const std::vector<double> gallopGrowth = ratios(
      c.arrows, [](const ArrowRun& r) { return perTick(r, kAllArrows).serverUs / perTick(r, kNoArrows).serverUs; });
  // Printed beside the server's ratio for comparison; the verdict below rests on gallopGrowth
  // alone.
  const std::vector<double> gallopGrowthBoth = ratios(
      c.arrows, [](const ArrowRun& r) { return perTick(r, kAllArrows).totalUs() / perTick(r, kNoArrows).totalUs(); });
  // The same growth for the floor, which shows how much of it comes without Kakemato. It is shown
  // and not judged.
  const double floorGrowth = serverUsPerFrame(c.floorWideUnderArrows) / serverUsPerFrame(c.floorWide);
  return {
      {"100 arrows: X server CPU per shooting tick at 90-100 arrows at most 1.5 x at 0-10",
       "ratio " + listed(shotGrowth), within(shotGrowth, 1.5)},
      {"100 arrows: X server CPU per gallop-only tick with 100 arrows within 10 % of none",
       "ratio " + listed(gallopGrowth) + " (client + server " + listed(gallopGrowthBoth) + "); the floor's " +
           fmt(floorGrowth, 2),
       within(gallopGrowth, 1.10)},
  };
}

// The floor's X server CPU per frame under the same arrows as run r: over the same seconds, where
// it ran beside it under the run's own arrows; else the floor's run after the runs, under a headless run's.
double floorUnderArrowsFor(const Comparison& c, const ArrowRun& r) {
  // NaN marks a run that got no floor figure. arrowsBesideTheFloor in runs.cpp fills the field
  // only for runs during which the floor drew frames between the two marks.
  return std::isnan(r.floorServerUs) ? serverUsPerFrame(c.floorWideUnderArrows) : r.floorServerUs;
}

// The X server's CPU per gallop-only tick under 100 arrows against the floor's frame under the same arrows.
std::vector<double> againstFloorUnderArrows(const Comparison& c) {
  // Each run is divided by its own floor figure, so with a floor beside it both sides saw the same
  // arrows.
  return ratios(c.arrows,
                [&](const ArrowRun& r) { return perTick(r, kAllArrows).serverUs / floorUnderArrowsFor(c, r); });
}

std::vector<Target> floorArrowTargets(const Comparison& c) {
  // Without runs there is no row at all, whereas arrowTargets still lists its rows then, as
  // failed.
  if (c.arrows.runs.empty()) return {};
  const std::vector<double> v = againstFloorUnderArrows(c);
  std::string perTickUs, floorUs;
  // Both lists follow the order of the runs, as the ratios do, so the n-th entries of all three
  // belong together.
  for (const ArrowRun& r : c.arrows.runs) {
    perTickUs += (perTickUs.empty() ? "" : ", ") + fmt(perTick(r, kAllArrows).serverUs, 0);
    floorUs += (floorUs.empty() ? "" : ", ") + fmt(floorUnderArrowsFor(c, r), 0);
  }
  return {
      {"100 arrows: X server CPU per gallop-only tick with 100 arrows at most 1.1 x the floor's under the same arrows"
       " over the same seconds",
       perTickUs + " µs against the floor's " + floorUs + " µs: ratio " + listed(v), within(v, 1.10)}};
}

// The number of rows varies: one for each desktop, a second where Kakemato also ran without a
// window manager, and one more if the arrows were run under openbox. No desktops and no such runs
// give an empty list.
std::vector<Target> desktopTargetsOf(const Comparison& c) {
  std::vector<Target> out;
  for (const DesktopRow& d : c.desktops) {
    const double k = d.kakemato.perFrame(), cat = d.oneko.perFrame();
    out.push_back({d.desktop + ": CPU per frame (client + X server + window manager + compositor) at most oneko's",
                   fmt(k, 3) + " ms against " + fmt(cat, 3) + " ms (ratio " + fmt(k / cat, 2) + ")", k <= cat});
    // bareKakemato is to be read only when hasBare is set; the same check guards it in
    // desktopTable.
    if (d.hasBare) {
      const double bare = d.bareKakemato.perFrame();
      out.push_back({d.desktop + ": Kakemato's CPU per frame at most 1.25 x its own with no window manager",
                     fmt(k, 3) + " ms against " + fmt(bare, 3) + " ms (ratio " + fmt(k / bare, 2) + ")",
                     k <= 1.25 * bare});
    }
  }
  if (!c.arrowsOpenbox.runs.empty()) {
    const std::vector<double> growth = ratios(c.arrowsOpenbox, [](const ArrowRun& r) {
      return perTick(r, kManyArrows).serverUs / perTick(r, kFewArrows).serverUs;
    });
    out.push_back({"openbox, 100 arrows: X server CPU per shooting tick at 90-100 arrows at most 1.5 x at 0-10",
                   "ratio " + listed(growth), within(growth, 1.5)});
  }
  return out;
}

std::vector<Target> tickTargets(const Comparison& c) {
  const Stats tick = stats(c.kakemato.intervals);
  // Without intervals there is nothing to judge, so each verdict asks for n > 0 first. The mean
  // may err to either side by 0.18 ms: 60.15 ms is 0.25 % off and passes, 60.20 ms is 0.33 % off
  // and fails.
  return {
      {"tick mean within 0.3 % of 60 ms", fmt(tick.mean, 2) + " ms (" + fmt((tick.mean / 60.0 - 1) * 100, 2) + " %)",
       tick.n > 0 && std::fabs(tick.mean / 60.0 - 1) <= 0.003},
      {"tick standard deviation at most 1 ms", fmt(tick.sd, 2) + " ms", tick.n > 0 && tick.sd <= 1.0},
      {"no tick interval above 70 ms", fmt(tick.max, 0) + " ms", tick.n > 0 && tick.max <= 70.0},
  };
}

std::vector<Target> sizeTargets(const Comparison& c) {
  const Result &k = c.kakemato, &big = c.wide;
  // The large screen over the small one. The verdict bounds both directions: 0.200 ms against
  // 0.190 gives 1.053 and passes, while 0.170 against 0.190 gives 0.895 and fails although it is
  // cheaper.
  const double cpuRatio = big.perFrame() / k.perFrame();
  const double rssRatio = big.rssMb / k.rssMb;
  return {
      {"3840 x 2160 against 1024 x 768: CPU per frame within 10 %", "ratio " + fmt(cpuRatio, 3),
       std::fabs(cpuRatio - 1) <= 0.10},
      {"3840 x 2160 against 1024 x 768: RSS within 10 %", "ratio " + fmt(rssRatio, 3), std::fabs(rssRatio - 1) <= 0.10},
      {"RSS at most the bare Qt window's + 10 MB", fmt(k.rssMb, 1) + " MB against " + fmt(c.bare.rssMb + 10, 1) + " MB",
       k.rssMb <= c.bare.rssMb + 10},
  };
}

std::vector<Target> restTargets(const Comparison& c) {
  const Idle& idle = c.idle;
  std::string atTimes;
  // Grows into " (in second 3, 17)". The first entry brings the opening bracket, so the closing
  // one is added only if there was an entry.
  for (int at : idle.at) atTimes += (atTimes.empty() ? " (in second " : ", ") + std::to_string(at);
  if (!atTimes.empty()) atTimes += ")";
  // The median keeps one slow start from deciding: 100, 105 and 400 ms count as 105.
  const double startK = median(c.kakemato.startups), startBare = median(c.bare.startups);
  // Zero idle seconds mean that the idle run was skipped; the row then says so and counts as not
  // met, although its count of wake-ups is zero.
  return {
      {"idle at the opening: no wake-up (its threads' context switches) over " + std::to_string(idle.seconds) + " s",
       idle.seconds > 0
           ? std::to_string(idle.wakeups) + " wake-ups" + atTimes + ", X server CPU " + fmt(idle.serverMs, 1) + " ms"
           : std::string("not measured"),
       idle.seconds > 0 && idle.wakeups == 0},
      {"start-up at most 1.5 x the bare Qt window's first map",
       fmt(startK, 0) + " ms against " + fmt(1.5 * startBare, 0) + " ms", startK <= 1.5 * startBare},
  };
}

// --- the tables -------------------------------------------------------------

void programTable(std::ostream& md, const Comparison& c, const Options& o) {
  char date[64];
  const std::time_t now = std::time(nullptr);
  // gmtime and the literal UTC in the format belong together; with local time the suffix would be
  // false.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  md << "Desktop comparison, " << date << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " cores (" << cpuModel()
     << "), Xvfb without a window manager (the desktops of scripts/desktops further down), " << o.seconds
     << " s each.\n\n";
  md << "| program | screen | frames/s | client CPU (ms) | X server CPU (ms) | CPU per frame (ms) | peak RSS (MB) |"
        " start-up (ms) |\n";
  md << "|---|---|---:|---:|---:|---:|---:|---:|\n";
  for (const Result* r : c.rows()) {
    // Start-up times are shown for two programs only, picked by their exact names. Renaming either
    // where the results are made turns its figure into a dash here.
    md << "| " << r->name << " | " << r->screen << " | " << fmt(r->fps(), 1) << " | " << fmt(r->clientMs, 0) << " | "
       << fmt(r->serverMs, 0) << " | " << fmt(r->perFrame(), 3) << " | " << fmt(r->rssMb, 1) << " | "
       << (r->name == "Kakemato" || r->name == "bare Qt window" ? fmt(median(r->startups), 0) : "–") << " |\n";
  }
}

void tickTable(std::ostream& md, const Comparison& c) {
  md << "\n| Kakemato tick (X server's ShapeNotify times) | screen | intervals | mean (ms) | sd (ms) | max (ms) |"
        " runs | boxes answered | horse window re-made | first window mapped (ms) |\n";
  md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // The first cell of each row stays empty because the heading above it already names the program.
  for (const Result* r : {&c.kakemato, &c.wide}) {
    const Stats s = stats(r->intervals);
    md << "| | " << r->screen << " | " << s.n << " | " << fmt(s.mean, 2) << " | " << fmt(s.sd, 2) << " | "
       << fmt(s.max, 0) << " | " << r->runs << " | " << r->boxes << " | " << r->recreated << " | "
       << fmt(median(r->firstMaps), 0) << " |\n";
  }
}

// Each row's figure per tick, as the range over the repetitions.
std::string range(const ArrowRuns& arrows, const std::function<double(const ArrowRun&)>& of, int digits) {
  double lo = INFINITY, hi = -INFINITY;
  for (const ArrowRun& r : arrows.runs) {
    const double v = of(r);
    // One repetition without a figure makes the whole cell a dash. It must be caught here, since
    // std::min and std::max would pass over a NaN in this argument order and the range would hide
    // the gap.
    if (std::isnan(v)) return "–";
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // A single run, or equal figures, print as one number and not as a range.
  return lo == hi ? fmt(lo, digits) : fmt(lo, digits) + "-" + fmt(hi, digits);
}

// Leaves its table open, with no blank line after the last row, so that arrowTable can add the
// floor's rows to it. Those rows must keep to the same five columns.
void arrowRows(std::ostream& md, const ArrowRuns& arrows, const std::string& desktop) {
  md << "\n| 100-arrow run, 3840x768, " << desktop
     << ": arrows on screen | ticks | client µs/tick | X server µs/tick | client + server µs/tick |\n";
  md << "|---|---:|---:|---:|---:|\n";
  for (const Bucket& bucket : kBuckets) {
    std::string ticks;
    // Tick counts are listed run by run, unlike the costs, so that a thinly filled bucket can be
    // seen.
    for (const ArrowRun& r : arrows.runs) ticks += (ticks.empty() ? "" : ", ") + std::to_string(perTick(r, bucket).n);
    md << "| " << bucket.label << " | " << ticks << " | "
       << range(
              arrows, [&](const ArrowRun& r) { return perTick(r, bucket).clientUs; }, 0)
       << " | "
       << range(
              arrows, [&](const ArrowRun& r) { return perTick(r, bucket).serverUs; }, 0)
       << " | "
       << range(
              arrows, [&](const ArrowRun& r) { return perTick(r, bucket).totalUs(); }, 0)
       << " |\n";
  }
}

void arrowTable(std::ostream& md, const Comparison& c) {
  arrowRows(md, c.arrows, "no window manager");
  for (const Result* f : {&c.floorWide, &c.floorWideUnderArrows}) {
    const double frames = static_cast<double>(f->frames);
    // The address tells the two rows apart, not the name. Frames stand in the column of ticks, and
    // the costs are per frame.
    md << "| " << (f == &c.floorWide ? "floor: 0, gallop only" : "floor: 100, gallop only") << " | " << f->frames
       << " | " << fmt(f->clientMs * 1000 / frames, 0) << " | " << fmt(serverUsPerFrame(*f), 0) << " | "
       << fmt((f->clientMs + f->serverMs) * 1000 / frames, 0) << " |\n";
  }
  std::string beside, boxes;
  for (const ArrowRun& r : c.arrows.runs) {
    // A run without a floor beside it shows as a dash, which keeps the list in step with the
    // boxes.
    beside += (beside.empty() ? "" : ", ") + fmt(r.floorServerUs, 0);
    boxes += (boxes.empty() ? "" : ", ") + std::to_string(r.arrowBoxes);
  }
  // Only the X server's column is filled: that is the one cost taken between a run's marks.
  md << "| floor: 100, gallop only, beside each run over its seconds, under its arrows (" << boxes << " boxes) | | | "
     << beside << " | |\n";
}

// Per desktop: each program's CPU over the same seconds, by process, and per frame.
void desktopTable(std::ostream& md, const Comparison& c, const Options& o) {
  // This also leaves out the openbox arrow table at the end, which is written only after a desktop
  // table.
  if (c.desktops.empty()) return;
  md << "\nPer desktop, 1024x768, " << o.seconds
     << " s: Kakemato, oneko and the floor over the same seconds, each on an X server of its own with the desktop"
        " on it (CPU in ms; the window manager's column holds its compositor when they are one program).\n\n";
  md << "| desktop | program | frames/s | client | X server | window manager | compositor | session bus |"
        " CPU per frame (ms) | to oneko | to the floor |\n";
  md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const DesktopRow& d : c.desktops) {
    // Pointers into the row, not copies, so that the bare run can be recognised by its address
    // below.
    std::vector<const Result*> rows{&d.kakemato, &d.oneko, &d.floor};
    if (d.hasBare) rows.push_back(&d.bareKakemato);
    for (const Result* r : rows) {
      const std::string name = r == &d.bareKakemato ? "Kakemato, no window manager, same seconds" : r->name;
      // The last two columns compare within the same desktop, so oneko's own row reads 1.00 to
      // oneko and the floor's reads 1.00 to the floor.
      md << "| " << d.desktop << " | " << name << " | " << fmt(r->fps(), 1) << " | " << fmt(r->clientMs, 0) << " | "
         << fmt(r->serverMs, 0) << " | " << fmt(r->wmMs, 0) << " | " << fmt(r->compositorMs, 0) << " | "
         << fmt(r->otherMs, 0) << " | " << fmt(r->perFrame(), 3) << " | " << fmt(r->perFrame() / d.oneko.perFrame(), 2)
         << " | " << fmt(r->perFrame() / d.floor.perFrame(), 2) << " |\n";
    }
  }
  if (!c.arrowsOpenbox.runs.empty()) arrowRows(md, c.arrowsOpenbox, "openbox");
}

// The texts go into the cells as they are. A vertical bar or a line break in a target's sentence
// or figure would break the table.
void targetTable(std::ostream& md, const std::vector<Target>& targets) {
  md << "\n| target | figure | |\n|---|---|---|\n";
  for (const Target& t : targets)
    md << "| " << t.what << " | " << t.figure << " | " << (t.met ? "PASS" : "FAIL") << " |\n";
}

// --- how it was measured -----------------------------------------------------

// The template's paragraphs are wrapped for reading; the report has each on one line.
std::string unwrapped(std::string_view text) {
  std::string out(text);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // A lone line break becomes a space and a pair stays: "a\nb\n\nc" turns into "a b\n\nc". The
  // length never changes, so the index stays valid while the text is edited.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') continue;
    if (i + 1 < out.size() && out[i + 1] == '\n') {
      // Steps over the second break of the pair, which would otherwise look like a lone one and
      // become a space.
      ++i;  // a paragraph ends
    } else {
      out[i] = ' ';
    }
  }
  return out;
}

// Each {name} of the text replaced by its value; a name without one ends the bench.
std::string filledIn(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t from = 0;
  // With "for {seconds} s" and the value 60, open is 4 and close is 12. "for " and "60" are
  // appended, from becomes 13, and the tail " s" is added after the loop.
  for (std::size_t open; (open = text.find('{', from)) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) fail("methodology.md: a { without its }");
    const auto value = values.find(text.substr(open + 1, close - open - 1));
    if (value == values.end()) fail("methodology.md: nothing to put for " + text.substr(open, close - open + 1));
    out += text.substr(from, open - from) + value->second;
    // The search goes on in the template behind the closing brace, so braces inside a value are
    // never taken for a name.
    from = close + 1;
  }
  return out + text.substr(from);
}

// The runs of the 100-arrow bench, one after another: what each pressed and saw.
std::string perRun(const ArrowRuns& arrows) {
  std::string landed;
  for (const ArrowRun& r : arrows.runs) {
    // The last number is the screen's width over 3, in whole numbers: 1280 for a screen 3840 wide.
    landed += (landed.empty() ? "" : "; ") + std::to_string(r.presses) + " presses, " + std::to_string(r.shotStarts) +
              " shot lines, " + std::to_string(r.arrows) + " arrows, " + std::to_string(r.ticks.size()) +
              " of the run's " + std::to_string(arrows.screenWidth / 3) + " ticks";
  }
  return landed;
}

void methodology(std::ostream& md, const Comparison& c, const Options& o) {
  // Every name used in braces in the template needs an entry here, or filledIn ends the bench. An
  // entry that the template does not use has no effect.
  const std::map<std::string, std::string> values{
      {"frame_gap_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kFrameGap).count())},
      {"damage", o.rawDamage ? "an event for every rectangle drawn"
                             : "as a compositing manager takes it, one event when drawing begins, the damage emptied "
                               "again at once"},
      {"seconds", std::to_string(o.seconds)},
      {"pointer_server_ms", fmt(c.pointerServerMs, 0)},
      {"oneko_server_raw_ms", fmt(c.onekoServerRawMs, 0)},
      {"startup_runs", std::to_string(o.startupRuns)},
      {"arrow_runs", std::to_string(c.arrows.runs.size())},
      {"warmup_ticks", std::to_string(kWarmupTicks)},
      {"gallop_ticks", std::to_string(kGallopTicks)},
      {"settle_ticks", std::to_string(kSettleTicks)},
      {"per_run", perRun(c.arrows)},
      {"opening_rss_mb", fmt(c.arrows.openingRssMb, 1)},
      {"rss_mb", fmt(c.arrows.rssMb, 1)},
  };
  // Unwrapping comes first, so that it works on the template's own line breaks. After it each
  // paragraph is one line, getline yields them one by one, and the empty lines between them are
  // skipped.
  std::istringstream paragraphs(filledIn(unwrapped(kMethodology), values));
  for (std::string p; std::getline(paragraphs, p);) {
    if (!p.empty()) md << "\n" << p << "\n";
  }
}

}  // namespace

std::string fmt(double v, int digits) {
  // Without this a missing figure would print as "nan" in the middle of a table.
  if (std::isnan(v)) return "–";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

std::vector<Target> targets(const Comparison& c) {
  std::vector<Target> all;
  // The order of this list is the order of the rows in the report. A new group needs the same
  // signature, or the list's type can no longer be deduced.
  for (auto group :
       {frameTargets, arrowTargets, floorArrowTargets, desktopTargetsOf, tickTargets, sizeTargets, restTargets}) {
    for (Target& t : group(c)) all.push_back(std::move(t));
  }
  return all;
}

// An empty list counts as met, so the caller has to make sure that something was judged.
bool allMet(const std::vector<Target>& targets) {
  return std::all_of(targets.begin(), targets.end(), [](const Target& t) { return t.met; });
}

std::vector<Target> desktopTargets(const Comparison& c) { return desktopTargetsOf(c); }

std::string desktopReport(const Comparison& c, const Options& o) {
  std::ostringstream md;
  desktopTable(md, c, o);
  targetTable(md, desktopTargetsOf(c));
  return md.str();
}

// The targets come from the caller and are not worked out again, so the printed verdicts are the
// ones the caller acts on.
std::string report(const Comparison& c, const std::vector<Target>& targets, const Options& o) {
  std::ostringstream md;
  programTable(md, c, o);
  tickTable(md, c);
  arrowTable(md, c);
  desktopTable(md, c, o);
  targetTable(md, targets);
  methodology(md, c, o);
  return md.str();
}

}  // namespace deskbench
