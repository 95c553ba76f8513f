// The comparison's report: its tables, each target's PASS or FAIL, and the
// text that says how it was measured (methodology.md, filled in).
#pragma once

#include <string>
#include <vector>

#include "bench/desktop/comparison.h"
#include "bench/desktop/options.h"

namespace deskbench {

struct Target {
  std::string what, figure;
  bool met;
};

std::vector<Target> targets(const Comparison& c);
bool allMet(const std::vector<Target>& targets);

// The report in Markdown, as table.md holds it.
std::string report(const Comparison& c, const std::vector<Target>& targets, const Options& o);

// The desktops part alone (--only desktops): its table and its targets.
std::vector<Target> desktopTargets(const Comparison& c);
std::string desktopReport(const Comparison& c, const Options& o);

// A figure as the tables print it: a dash for none.
std::string fmt(double v, int digits = 2);

}  // namespace deskbench
