// The comparison's figures as files for the picture (plot.gp) and for a closer
// look: summary.tsv (the bars), intervals-SCREEN.txt (the tick intervals, ms),
// arrows.tsv (the 100-arrow rows, the floor's last) and arrow-ticks.tsv (every tick).
#pragma once

#include <string>

#include "bench/desktop/comparison.h"

namespace deskbench {

void writeRawFigures(const Comparison& c, const std::string& dir);

}  // namespace deskbench
