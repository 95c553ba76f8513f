/*
 * Checks the region tables around the creation of the first canvas: zero and not loaded before it,
 * filled after it, and unchanged by a further load. The order of the steps matters, because the
 * opening expectations hold only while nothing in the process has made a canvas.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/support/headless.h"

namespace {

bool allZero(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Runs alone in its process: the tables are filled once per program.
TEST(RegionTables, AreFilledAtTheFirstCanvasAndNeverChangeAfterwards) {
  EXPECT_FALSE(RGNDataLoaded);
  EXPECT_TRUE(allZero(RGNData, sizeof RGNData));
  testing_support::Headless h;
  struct Canvas : platform::Form {
    Canvas() : Form("Canvas") {}
  };
  MakeRGNWindow(h.system.form<Canvas>(), 0);
  EXPECT_TRUE(RGNDataLoaded);
  for (int n = 0; n < 17; ++n) {
    EXPECT_EQ(RGNData[n].rdh.dwSize, 32u) << n;
    // A rectangle takes 16 bytes, four 32-bit fields, so three rectangles give an nRgnSize of 48.
    EXPECT_EQ(RGNData[n].rdh.nRgnSize, 16 * RGNData[n].rdh.nCount) << n;
  }
  EXPECT_TRUE(allZero(&RGNData[17], sizeof RGNData[17]));
  EXPECT_TRUE(allZero(RGNUserData, sizeof RGNUserData));
  RGNBlock copy[RGNDataSlots];
  std::memcpy(copy, RGNData, sizeof RGNData);
  LoadRGNData();
  EXPECT_EQ(std::memcmp(copy, RGNData, sizeof RGNData), 0) << "a second load writes the same constants";
}

}  // namespace
