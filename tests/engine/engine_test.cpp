/*
 * Runs the region engine on a headless desktop and checks what a program would see. A frame goes
 * through the calls in a fixed order: MakeRGNWindow prepares the form, PutRGNSprite adds sprites
 * to the frame, and ShowRGNWindow hands the combined region to the window and starts a new frame.
 * The form's Tag carries the state between those calls, and the tests read it directly. Others
 * compare composed screen pixels, count live handles, check unit conversions or expect a message
 * box and the end of the program.
 */
#include <gtest/gtest.h>

#include "assets/frm_RGN_Picture.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "tests/support/headless.h"
#include "tests/support/sprites.h"

using namespace platform;
using testing_support::shapeDifference;
using testing_support::spritePicture;

namespace {

struct Canvas : Form {
  Canvas() : Form("Canvas") { setBorderStyle(0); }
};

class EngineTest : public ::testing::Test {
 protected:
  int liveRegions() const { return h.system.handles().liveCount(ObjectKind::Region); }
  // Prepares the form before showing it. The mode passed here is the second number in the form's
  // Tag.
  Canvas& canvas(int mode) {
    Canvas& c = h.system.form<Canvas>();
    MakeRGNWindow(c, mode);
    c.setVisible(true);
    return c;
  }
  // GoogleTest builds a new fixture for each test, so handle counts and desktop settings do not
  // carry over.
  testing_support::Headless h;
};

constexpr int Target = 12, LeftHalf = 13, Arrow = 15, Button = 0;

TEST_F(EngineTest, TheCanvasStateFollowsTheFrame) {
  Canvas& c = canvas(1);
  EXPECT_EQ(c.Tag(), "0,1");
  PutRGNSprite(Target, c, 0, 0);
  EXPECT_EQ(liveRegions(), 1) << "the first placement combines and deletes nothing";
  // std::stoi stops at the comma, so this takes only the region handle from the Tag.
  const HRGN first = static_cast<HRGN>(std::stoi(c.Tag()));
  EXPECT_EQ(c.Tag(), std::to_string(first) + ",1");
  PutRGNSprite(Arrow, c, 600, 0);
  EXPECT_EQ(liveRegions(), 1) << "the previous frame region was merged and deleted";
  EXPECT_FALSE(h.system.handles().alive(first));
  ShowRGNWindow(c);
  EXPECT_EQ(c.Tag(), "0,1");
  // Positions are passed in twips: 600 comes out as 40 pixels, at 15 twips each.
  EXPECT_EQ(shapeDifference(c.window(), {{Target, 0, 0}, {Arrow, 40, 0}}), "");
  MakeRGNWindow(c, 2);
  EXPECT_EQ(c.Tag(), "0,2");
  EXPECT_EQ(c.Controls().size(), 1u) << "a second preparation reuses its WorkPicture";
}

TEST_F(EngineTest, OffsetsTruncateTowardZero) {
  canvas(0);
  struct Case {
    float twipsPerPixel;
    int x, y;
    int dx, dy;
  } cases[] = {{15, 0, 0, 0, 0},   {15, -7, 0, 0, 0},  {15, -20, 0, -1, 0},    {15, 44, -44, 2, -2},
               {15, 45, 46, 3, 3}, {7.5F, 8, 0, 1, 0}, {7.5F, -23, 23, -2, 2}, {12, 35, 0, 2, 0}};
  // With 15 twips a pixel, -20 gives -1, where rounding down would give -2. At 7.5 the expected 2
  // for 23 matches a divisor of 8 (2.875 cut to 2), whereas dividing by 7.5 itself would give 3.
  for (const Case& c : cases) {
    h.desktop.settings().twipsPerPixel = c.twipsPerPixel;
    const HRGN r = MakeRGNRegion(Arrow, c.x, c.y);
    RECT box{};
    GetRgnBox(r, &box);
    // The arrow's own shape starts at pixel (1, 1), which is the 1 added to each offset.
    EXPECT_EQ(box.left, 1 + c.dx) << c.twipsPerPixel << " " << c.x;
    EXPECT_EQ(box.top, 1 + c.dy) << c.twipsPerPixel << " " << c.y;
    // The caller owns the region that MakeRGNRegion returns.
    DeleteObject(r);
  }
}

TEST_F(EngineTest, UnitHelpersRoundHalvesToEven) {
  struct Case {
    float twipsPerPixel;
    int pixels, twips;
  } cases[] = {{15, 3, 45}, {7.5F, 3, 22}, {7.5F, 1, 8}, {7.5F, 5, 38}, {12, 3, 36}, {15, -7, -105}};
  // 22.5 goes to 22 but 7.5 to 8 and 37.5 to 38, which tells this rounding apart from always
  // rounding halves up.
  for (const Case& c : cases) {
    h.desktop.settings().twipsPerPixel = c.twipsPerPixel;
    EXPECT_EQ(PixelToTwipX(c.pixels), c.twips) << c.twipsPerPixel << " x " << c.pixels;
    EXPECT_EQ(PixelToTwipY(c.pixels), c.twips);
  }
  h.desktop.settings() = {1024, 768, 719, 19, 15};
  // The metric is 719 - 19 = 700, while the work area height below uses the full 719.
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 700);
  EXPECT_EQ(GetWorkAreaHeight(), 719 * 15);
  h.desktop.settings() = {1024, 768, 719, 19, 7.5F};
  EXPECT_EQ(GetWorkAreaHeight(), 5392) << "5392.5 to even";
}

TEST_F(EngineTest, AnEmptyFrameHandsOverTheWholeWindowAndCopiesNothing) {
  Canvas& c = canvas(1);
  PutRGNSprite(Target, c, 0, 0);
  ShowRGNWindow(c);
  // Shows that the window had a shape, so the null after the second, empty frame is a real change.
  ASSERT_NE(c.window().shape(), nullptr);
  ShowRGNWindow(c);
  EXPECT_EQ(c.window().shape(), nullptr) << "region 0: the whole rectangle";
  EXPECT_EQ(c.surface().tileCount(), 0u) << "the form was cleared and nothing copied";
  EXPECT_EQ(liveRegions(), 0);
}

TEST_F(EngineTest, FailuresShowTheirMessageAndEndTheProgram) {
  struct Case {
    int sprite;
    const char* message;
  } cases[] = {{10000, "It failed in reading of region data."},
               {17, "It failed in reading of region data."},
               {18, "Sprite number 18 is outside the region tables."},
               {-1, "Sprite number -1 is outside the region tables."},
               {10008, "Sprite number 10008 is outside the region tables."}};
  for (const Case& c : cases) {
    // Each case needs its own system, because the failure ends the program running in it.
    testing_support::Headless fresh;
    Canvas& form = fresh.system.form<Canvas>();
    MakeRGNWindow(form, 1);
    bool reached = false;
    // run() returns false once the program has ended, and reached shows that PutRGNSprite did not
    // return to its caller.
    EXPECT_FALSE(fresh.system.run([&] {
      PutRGNSprite(c.sprite, form, 0, 0);
      reached = true;
    }));
    EXPECT_FALSE(reached) << c.sprite;
    ASSERT_EQ(fresh.desktop.messageBoxes().size(), 1u) << c.sprite;
    EXPECT_EQ(fresh.desktop.messageBoxes()[0].text, c.message);
    EXPECT_EQ(fresh.desktop.messageBoxes()[0].style, vbOKOnly);
    EXPECT_EQ(fresh.desktop.messageBoxes()[0].caption, "Kakemato");
  }
}

constexpr std::uint32_t White = 0xffffff;

TEST_F(EngineTest, PicturesArePaintedInsideTheirOwnShapeOnly) {
  Canvas& c = canvas(1);
  // The left half overlaps the target; the target is placed second and wins inside its shape.
  PutRGNSprite(LeftHalf, c, 0, 0);
  PutRGNSprite(Target, c, 0, 0);
  ShowRGNWindow(c);
  const auto screen = h.desktop.compose();
  const Bitmap& target = spritePicture(Target);
  const Bitmap& half = spritePicture(LeftHalf);
  // The area is larger than the 26 x 20 pictures, so the desktop around them is checked as well.
  // The size tests come before at() to keep its arguments in range.
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool inTarget = x < 26 && y < 20 && target.at(x, y) != White;
      const bool inHalf = x < 26 && y < 20 && half.at(x, y) != White;
      const std::uint32_t want = inTarget ? target.at(x, y)
                                 : inHalf ? half.at(x, y)
                                          : headless::Desktop::desktopPixel(x, y);
      ASSERT_EQ(screen.at(x, y), want) << x << "," << y;
      ASSERT_NE(screen.at(x, y), White);
    }
  }

  // The next frame starts from a clean picture, also where it places nothing.
  PutRGNSprite(Arrow, c, 0, 0);
  ShowRGNWindow(c);
  const PictureBox* work = WorkPictureOf(c);
  ASSERT_NE(work, nullptr);
  // Pixel (12, 18) is in the target's lowest row, below the arrow's last row, 15, so nothing in
  // the new frame could cover it.
  EXPECT_EQ(work->surface().pixel(12, 18), 0u) << "the target's last pixel is gone from the picture";
  EXPECT_EQ(h.desktop.compose().at(12, 18), headless::Desktop::desktopPixel(12, 18));
}

TEST_F(EngineTest, FillModeReadsTheBackColourAtEachPlacement) {
  Canvas& c = canvas(2);
  c.setBackColor(RGB(255, 0, 0));
  PutRGNSprite(Target, c, 0, 0);
  // The colour changes between two placements of one frame. If it were read only in ShowRGNWindow,
  // the target would come out blue.
  c.setBackColor(RGB(0, 0, 255));
  PutRGNSprite(Arrow, c, 600, 0);
  PutRGNSprite(Button, c, 0, 600, RGB(0, 255, 0));
  ShowRGNWindow(c);
  const auto screen = h.desktop.compose();
  EXPECT_EQ(screen.at(12, 1), 0xff0000u) << "the target's tip";
  EXPECT_EQ(screen.at(40 + 3, 1), 0x0000ffu) << "the arrow's shaft";
  EXPECT_EQ(screen.at(5, 40 + 5), 0x00ff00u) << "the button, in the colour passed";
  EXPECT_EQ(screen.at(0, 0), headless::Desktop::desktopPixel(0, 0));
  // Whatever brushes the filling made must have been deleted by the end of the frame.
  EXPECT_EQ(h.system.handles().liveCount(ObjectKind::Brush), 0);
}

}  // namespace
