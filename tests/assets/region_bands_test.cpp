#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/regionc/region_bands.h"

void PrintTo(const BandRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Rows of a small picture: '.' white, '#' black, 'f' the target's face colour,
// 'w' a white that is one step off, which is opaque like any other colour.
Bitmap picture(const std::vector<std::string>& rows) {
  Bitmap b;
  b.height = static_cast<int>(rows.size());
  b.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (const std::string& row : rows)
    for (char c : row)
      b.pixels.push_back(c == '.' ? 0xFFFFFFu : c == 'f' ? 0xFFC7ACu : c == 'w' ? 0xFFFFFEu : 0x000000u);
  return b;
}

struct BandCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<BandRect> rects;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class BandRects : public testing::TestWithParam<BandCase> {};

TEST_P(BandRects, FollowTheBandRule) { EXPECT_EQ(bandRects(picture(GetParam().rows)), GetParam().rects); }

const BandCase bandCases[] = {
    {"NothingOpaque", {"....", "...."}, {}},
    {"OnePixel", {"....", "..#."}, {{2, 1, 3, 2}}},
    {"EqualRowsShareOneBand", {".##.", ".##.", ".##."}, {{1, 0, 3, 3}}},
    {"BandReachesTheBottomEdge", {"....", "#..#", "#..#"}, {{0, 1, 1, 3}, {3, 1, 4, 3}}},
    {"FullWidthRun", {"####"}, {{0, 0, 4, 1}}},
    // A run shared by two rows is not merged when another run of the rows differs.
    {"SharedRunWithDifferentNeighbour", {".#.###", "##.###"}, {{1, 0, 2, 1}, {3, 0, 6, 1}, {0, 1, 2, 2}, {3, 1, 6, 2}}},
    {"EmptyRowSplitsEqualRows", {"##..", "....", "##.."}, {{0, 0, 2, 1}, {0, 2, 2, 3}}},
    {"RunsLeftToRightInABand", {"#.#.#", "#.#.#"}, {{0, 0, 1, 2}, {2, 0, 3, 2}, {4, 0, 5, 2}}},
    {"WidthChangeStartsABand", {".##.", "####", "####", ".##."}, {{1, 0, 3, 1}, {0, 1, 4, 3}, {1, 3, 3, 4}}},
    {"EveryNonWhiteColourIsOpaque", {"#fw.", "#fw."}, {{0, 0, 3, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Table, BandRects, testing::ValuesIn(bandCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
