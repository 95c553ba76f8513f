/*
 * Scans rows from top to bottom while holding one open band, and writes out its rectangles once a
 * row with different runs ends it.
 */
#include "tools/regionc/region_bands.h"

namespace {

struct Run {
  int start, end;
  bool operator==(const Run&) const = default;
};

std::vector<Run> rowRuns(const Bitmap& picture, int y) {
  std::vector<Run> runs;
  int x = 0;
  while (x < picture.width) {
    if (picture.at(x, y) == TransparentColour) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < picture.width && picture.at(x, y) != TransparentColour) ++x;
    runs.push_back({start, x});
  }
  return runs;
}

void emitBand(std::vector<BandRect>& out, const std::vector<Run>& runs, int top, int bottom) {
  for (const Run& run : runs) out.push_back({run.start, top, run.end, bottom});
}

}  // namespace

std::vector<BandRect> bandRects(const Bitmap& picture) {
  std::vector<BandRect> rects;
  std::vector<Run> bandRuns;  // empty while no band is open
  int bandTop = 0;
  for (int y = 0; y < picture.height; ++y) {
    std::vector<Run> runs = rowRuns(picture, y);
    if (!bandRuns.empty() && runs == bandRuns) continue;
    // Adds nothing at row 0 or after a blank row; a band covering rows 2 to 4 closes at y = 5, its
    // exclusive bottom.
    emitBand(rects, bandRuns, bandTop, y);
    bandRuns = std::move(runs);
    bandTop = y;
  }
  // A band that reaches the last row has no later row to close it.
  emitBand(rects, bandRuns, bandTop, picture.height);
  return rects;
}
