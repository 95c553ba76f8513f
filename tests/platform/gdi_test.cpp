/*
 * Checks drawing through device contexts on a form and a picture box: a brush fills a region, a
 * clip limits the fill, and a copy carries the result to the form. Pixels are read back from the
 * surfaces, calls with wrong handles must return FALSE, and the live counts at the end show that
 * the regions and the brush were given back.
 */
#include <gtest/gtest.h>

#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "tests/support/headless.h"

using namespace platform;

namespace {

struct Painted : Form {
  Painted() : Form("Painted") {
    Move(0, 0, 1500, 1500);  // 100 x 100 px
    Work.Move(0, 0, 1500, 1500);
    Work.setBackColor(RGB(0, 0, 0));
  }
  PictureBox Work{*this, "Work"};
};

// 48 bytes are the 32 of the header plus one rectangle of 16; the caller owns the result.
HRGN rectRegion(int l, int t, int r, int b) {
  struct {
    RGNDATAHEADER rdh;
    RECT rect;
  } data{{32, RDH_RECTANGLES, 1, 16, {l, t, r, b}}, {l, t, r, b}};
  return ExtCreateRegion(nullptr, 48, reinterpret_cast<const RGNDATA*>(&data));
}

TEST(GdiTest, FillClipAndCopyGoThroughDeviceContexts) {
  testing_support::Headless h;
  Painted& f = h.system.form<Painted>();
  const LOGBRUSH solid{BS_SOLID, RGB(255, 0, 0), 0};
  const HBRUSH red = CreateBrushIndirect(&solid);
  const HRGN area = rectRegion(10, 10, 30, 30);
  const HRGN clip = rectRegion(20, 0, 100, 100);

  EXPECT_EQ(SelectClipRgn(f.Work.hDC(), clip), SIMPLEREGION);
  DeleteObject(clip);  // the context keeps its own copy
  // The fill spans 10 to 30 and the clip starts at 20, so x = 15 stays black and x = 25 turns red.
  EXPECT_EQ(FillRgn(f.Work.hDC(), area, red), TRUE);
  EXPECT_EQ(f.Work.surface().pixel(15, 15), 0u) << "outside the clip";
  EXPECT_EQ(f.Work.surface().pixel(25, 15), 0xff0000u);
  EXPECT_EQ(SelectClipRgn(f.Work.hDC(), 0), SIMPLEREGION);
  FillRgn(f.Work.hDC(), area, red);
  EXPECT_EQ(f.Work.surface().pixel(15, 15), 0xff0000u);

  EXPECT_EQ(BitBlt(f.hDC(), 50, 50, 10, 10, f.Work.hDC(), 10, 10, SRCCOPY), TRUE);
  EXPECT_EQ(f.surface().pixel(50, 50), 0xff0000u);
  EXPECT_EQ(f.surface().pixel(60, 50), f.surface().background());
  EXPECT_EQ(BitBlt(f.hDC(), 0, 0, 10, 10, f.Work.hDC(), 10, 10, 0x00EE0086), FALSE) << "only SRCCOPY";
  EXPECT_EQ(BitBlt(f.hDC(), 0, 0, 10, 10, 777, 0, 0, SRCCOPY), FALSE);
  EXPECT_EQ(FillRgn(f.hDC(), red, red), FALSE) << "a brush is no region";
  // Start plus width exceeds 32 bits on both sides; the call must still succeed, with nothing
  // landing in the form.
  EXPECT_EQ(BitBlt(f.hDC(), INT32_MAX - 5, 0, INT32_MAX, 10, f.Work.hDC(), INT32_MAX - 3, 0, SRCCOPY), TRUE);

  DeleteObject(area);
  DeleteObject(red);
  EXPECT_EQ(h.system.handles().liveCount(ObjectKind::Region), 0);
  EXPECT_EQ(h.system.handles().liveCount(ObjectKind::Brush), 0);
}

}  // namespace
