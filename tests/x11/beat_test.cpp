// The judge of a timer's beat from the X server's times of its ticks: what a
// busy machine does to a good timer passes, a timer that drifts, runs fast or
// slow, or ticks once too often fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/x11/xtest.h"

namespace {

using Times = std::vector<std::uint32_t>;

// n ticks ms apart, from a server time near the wrap, which the judge must not mind.
Times every(int n, int ms, std::uint32_t first = 0xffffff00u) {
  Times out;
  for (int i = 0; i < n; ++i) out.push_back(first + static_cast<std::uint32_t>(i * ms));
  return out;
}
// Tick i shows ms late, the rest where they were.
Times late(Times t, std::size_t i, int ms) {
  t.at(i) += static_cast<std::uint32_t>(ms);
  return t;
}
// Tick i and all after it show ms later: the beat started afresh from tick i.
Times shifted(Times t, std::size_t from, int ms) {
  for (std::size_t i = from; i < t.size(); ++i) t[i] += static_cast<std::uint32_t>(ms);
  return t;
}
// The server, held up, lets ticks from..to through together at the time the last was due, plus ms.
Times heldBack(Times t, std::size_t from, std::size_t to, int ms) {
  for (std::size_t i = from; i <= to; ++i) t[i] = t[to] + static_cast<std::uint32_t>(ms);
  return t;
}
// One tick more, ms after tick i.
Times extra(Times t, std::size_t after, int ms) {
  t.insert(t.begin() + static_cast<std::ptrdiff_t>(after) + 1, t[after] + static_cast<std::uint32_t>(ms));
  return t;
}
// Each tick jitters by a millisecond either way.
Times jittered(Times t) {
  for (std::size_t i = 0; i < t.size(); ++i)
    t[i] += (i % 3 == 0) ? 1u : (i % 3 == 1 ? static_cast<std::uint32_t>(-1) : 0u);
  return t;
}

// 65 ticks of a good timer as the server saw them while every core was busy: late by up to 29 ms here and there.
Times busy() {
  const int delay[] = {2, 0, 0,  1, 1,  0, 0, 0, 8, 18, 1, 0, 1, 1, 7, 11, 8, 4,  3, 4, 4, 23,
                       6, 1, 10, 3, 19, 2, 1, 1, 1, 2,  6, 0, 1, 0, 1, 0,  0, 29, 0, 2, 0, 8,
                       8, 0, 1,  1, 0,  1, 1, 8, 2, 0,  8, 1, 2, 0, 0, 1,  0, 4,  0, 1, 3};
  Times out = every(65, 60);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] += static_cast<std::uint32_t>(delay[i]);
  return out;
}
// Each tick ms / per later than the one before on top of where it was, to the millisecond below.
Times drifted(Times t, int ms, int per = 1) {
  for (std::size_t i = 0; i < t.size(); ++i) t[i] += static_cast<std::uint32_t>(ms * static_cast<int>(i) / per);
  return t;
}

struct BeatCase {
  const char* name;
  Times times;
  std::set<std::size_t> restarts;
  bool keepsBeat;
};
void PrintTo(const BeatCase& c, std::ostream* out) { *out << c.name; }

class Beats : public ::testing::TestWithParam<BeatCase> {};

TEST_P(Beats, PassWhatABusyMachineDoesAndFailAFaultyTimer) {
  const BeatCase& c = GetParam();
  const std::string fault = xtest::beatFault(c.times, 60, c.restarts);
  if (c.keepsBeat) {
    EXPECT_EQ(fault, "");
  } else {
    EXPECT_NE(fault, "") << "taken for a beat";
  }
}

const BeatCase kCases[] = {
    // What a busy machine does to a good timer.
    {"OnTheBeat", every(21, 60), {}, true},
    {"JitteringByAMillisecond", jittered(every(21, 60)), {}, true},
    {"OneTickLateAndTheNextEarly", late(every(21, 60), 10, 45), {}, true},
    {"TicksLateHereAndThere", late(late(late(every(21, 60), 3, 20), 9, 35), 15, 12), {}, true},
    {"TheLastTickLateByMoreThanAnInterval", late(every(11, 60), 10, 62), {}, true},
    {"TheFirstTickLate", late(every(11, 60), 0, 30), {}, true},
    {"AFreshBeatAfterATickFellAWholeIntervalBehind", shifted(every(21, 60), 10, 150), {}, true},
    {"AFreshBeatAfterEachOfTwoLongStalls", shifted(shifted(every(21, 60), 7, 120), 14, 130), {}, true},
    {"TwoTicksThroughAtOnceFromAHeldUpServer", heldBack(every(21, 60), 9, 10, 12), {}, true},
    {"TheDelaysOfABusyMachine", busy(), {}, true},
    {"FreshBeatsWhereTheTestRestartedTheTimer", shifted(shifted(every(21, 60), 7, 23), 14, 41), {7, 14}, true},
    // Faulty timers.
    {"FreshBeatsWhereNothingRestartedTheTimer", shifted(shifted(every(21, 60), 7, 23), 14, 41), {}, false},
    {"Every62Ms", every(11, 62), {}, false},
    {"Every58Ms", every(11, 58), {}, false},
    {"Every61MsOverTwentyIntervals", every(21, 61), {}, false},
    {"Every62MsAcrossRestarts", every(61, 62), {20, 40}, false},
    {"EachTickLateByItsHandlersTime", every(21, 65), {}, false},
    {"EachTickLateByThreeQuartersOfAMillisecond", drifted(every(21, 60), 3, 4), {}, false},
    {"TheDelaysOfABusyMachineOnA61MsBeat", drifted(busy(), 1), {}, false},
    {"OneTickTooMany", extra(every(21, 60), 10, 20), {}, false},
    {"TwiceAsFast", every(21, 30), {}, false},
    {"TooFewTicksToTell", every(2, 60), {}, false},
};

INSTANTIATE_TEST_SUITE_P(Series, Beats, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
