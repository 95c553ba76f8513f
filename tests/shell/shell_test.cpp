/*
 * Runs the program's forms on a headless desktop and checks the pop-up menu, the silhouette's
 * colour, the version dialog and the ways the program ends. Tests line up menu choices and dialog
 * actions on the desktop first and then open the menu, which uses them up. The forms are started
 * through counting subclasses, whose global counters show how often each close handler ran.
 */
#include <gtest/gtest.h>

#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "shell/frmMenu.h"
#include "shell/frm_Version.h"
#include "tests/support/game.h"
#include "tests/support/sprites.h"

using namespace platform;
using platform::headless::DialogAction;

namespace {

// Globals, because the system creates the forms from their type alone; each Shell sets them back
// to zero.
int g_closesForm1 = 0;
int g_closesMenu = 0;

// The real forms, counting how often their close handling runs.
struct CountedForm1 : Form1 {
  void Form_QueryUnload(int& cancel, int mode) override {
    ++g_closesForm1;
    Form1::Form_QueryUnload(cancel, mode);
  }
};
struct CountedMenu : frmMenu {
  void Form_QueryUnload(int& cancel, int mode) override {
    ++g_closesMenu;
    frmMenu::Form_QueryUnload(cancel, mode);
  }
};

struct Shell : testing_support::Headless {
  Shell() {
    // Must come before the start, and in every Shell, since the counters outlive the one before.
    g_closesForm1 = g_closesMenu = 0;
    system.start<CountedForm1>();
  }
  Form1& f1() { return system.form<Form1>(); }
  // Opens the pop-up as a right press would, with the timer held.
  void popup() {
    // Asked for before frmMenu, so that the menu in use is the counted one.
    system.form<CountedMenu>();
    system.run([&] { f1().PopupMenu(system.form<frmMenu>().mpop); });
  }
  void choose(std::vector<std::string> captions) {
    // The choice has to be waiting before the menu opens. Captions run from the outer item
    // inwards.
    desktop.chooseMenu(std::move(captions));
    popup();
  }
  // Every pixel of the horse window's shape but the button's patch.
  void expectSilhouette(std::uint32_t colour) {
    // Shape coordinates are used as screen coordinates below, which holds only while the window
    // stands at the screen's origin.
    const auto screen = desktop.compose();
    const Region* shape = f1().window().shape();
    ASSERT_NE(shape, nullptr);
    const RECT button = f1().Picture1.pixelRect();
    for (const RECT& r : shape->rects()) {
      // The shape may reach below the window, where nothing is drawn, so rows stop at the window's
      // height.
      for (int y = r.top; y < std::min<int>(r.bottom, f1().window().height()); ++y) {
        for (int x = r.left; x < r.right; ++x) {
          const bool onButton = x >= button.left && x < button.right && y >= button.top && y < button.bottom;
          ASSERT_EQ(screen.at(x, y), onButton ? 0xff0000u : colour) << x << "," << y;
        }
      }
    }
  }
};

TEST(ShellTest, ThePopupShowsItsItemsAndNeverTheStages) {
  Shell s;
  s.popup();
  ASSERT_EQ(s.desktop.menus().size(), 1u);
  const auto& lines = s.desktop.menus()[0].lines;
  std::vector<std::string> seen;
  for (const auto& line : lines) {
    // Two spaces per depth put the nesting into the text, so one list comparison checks order,
    // level and separators, and fails on any extra item.
    seen.push_back(std::string(static_cast<std::size_t>(line.depth) * 2, ' ') + (line.separator ? "-" : line.caption));
    EXPECT_FALSE(line.checked) << line.caption;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"色", "  黒", "  赤", "-", "バージョン情報", "-", "終了"}));
}

TEST(ShellTest, TheColourCommandRecoloursTheSilhouetteAtOnce) {
  Shell s;
  s.expectSilhouette(0x000000);
  s.choose({"色", "赤"});
  s.expectSilhouette(0x800000);
  // Choosing the colour already in use must keep it, not switch it back.
  s.choose({"色", "赤"});
  s.expectSilhouette(0x800000);
  s.choose({"色", "黒"});
  s.expectSilhouette(0x000000);
  s.system.form<frmMenu>().mc_Click(7);
  s.expectSilhouette(0x800000);  // any index but 0 is dark red
  EXPECT_FALSE(s.system.form<frmMenu>().mc[0].Checked || s.system.form<frmMenu>().mc[1].Checked);
}

TEST(ShellTest, TheStageCommandChecksTheClickedItemAlone) {
  Shell s;
  frmMenu& menu = s.system.form<frmMenu>();
  // The repeated 4 shows that a second click does not uncheck the item; 0 and 9 are the ends of
  // the row of ten.
  for (int clicked : {4, 4, 0, 9}) {
    menu.mM_Click(clicked);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(menu.mM[static_cast<std::size_t>(k)]->Checked, k == clicked) << clicked;
  }
}

TEST(ShellTest, TheVersionDialogOpensCentredOnTopAndClosesByOkEnterOrCloseBox) {
  Shell s;
  int shown = 0;
  auto check = DialogAction::look([&](Form& d) {
    ++shown;
    auto& dialog = dynamic_cast<frm_Version&>(d);
    EXPECT_EQ(dialog.Caption(), "バージョン情報");
    EXPECT_TRUE(dialog.Visible());
    // Integer halves: (1024 - 263) / 2 = 380 and, below, (768 - 75) / 2 = 346.
    EXPECT_EQ(dialog.window().x(), (1024 - 263) / 2);
    EXPECT_EQ(dialog.window().y(), (768 - 75) / 2);
    EXPECT_EQ(s.system.stack().back(), &dialog.window()) << "above the game's windows";
    EXPECT_TRUE(dialog.window().topmost());
    EXPECT_TRUE(dialog.Command1.Default());
    EXPECT_FALSE(dialog.ShowInTaskbar() || dialog.MaxButton() || dialog.MinButton());
    EXPECT_EQ(dialog.Label3.GetFont().name, "ＭＳ Ｐ明朝");
    ASSERT_NE(dialog.Image1.GetPicture(), nullptr);
    EXPECT_EQ(dialog.Image1.GetPicture()->width(), 32);
    d.Move(0, 0, d.Width(), d.Height());  // dragged away; the next show centres it again
  });
  for (const auto& close : {DialogAction::button("OK"), DialogAction::enter(), DialogAction::closeBox()}) {
    s.desktop.inDialog(check);
    // Actions run in this order within one dialog. The second look runs only if Esc left the
    // dialog open, so each pass adds 2 to shown and three passes make 6.
    s.desktop.inDialog(DialogAction::escape());
    s.desktop.inDialog(DialogAction::look([&](Form&) { ++shown; }));
    s.desktop.inDialog(close);
    s.choose({"バージョン情報"});
    EXPECT_FALSE(s.system.ended());
    // The closed dialog must be unloaded, not just hidden.
    for (Form* f : s.system.forms()) EXPECT_NE(f->Name(), "frm_Version");
  }
  EXPECT_EQ(shown, 6) << "Esc left it open every time";
}

TEST(ShellTest, ExitEndsARunAtOnceWithoutAMessage) {
  Shell s;
  // Created ahead of the menu's first use, so that its closing is counted at the end.
  s.system.form<CountedMenu>();
  s.desktop.press(5, 738 - 40 + 5, vbLeftButton);  // start the run
  s.desktop.advance(600);
  const int x = s.f1().HorseX;
  // Without a moving horse, the later check that it stands still would prove nothing.
  EXPECT_GT(x, 0);
  s.desktop.chooseMenu({"終了"});
  s.desktop.press(s.desktop.metrics().width, 0, vbLeftButton);  // off screen: nothing
  // The right press opens the pop-up, which takes the waiting choice and ends the program in
  // mid-run.
  s.desktop.press(5 + 1, 738 - 40 + 5, vbRightButton);
  EXPECT_TRUE(s.system.ended());
  s.desktop.advance(6000);
  EXPECT_EQ(s.f1().HorseX, x) << "no tick after the end";
  EXPECT_TRUE(s.desktop.messageBoxes().empty());
  EXPECT_EQ(g_closesMenu, 1);
  EXPECT_EQ(g_closesForm1, 1);
}

TEST(ShellTest, ClosingTheGameWindowEndsTheProgramWithOrWithoutTheMenu) {
  for (bool menuOpened : {false, true}) {
    Shell s;
    if (menuOpened) {
      // Set before popup(), so that the menu opens and closes with nothing chosen.
      s.desktop.dismissMenu();
      s.popup();
    }
    s.system.run([&] { s.system.unload(s.f1(), vbFormControlMenu); });
    EXPECT_TRUE(s.system.ended()) << menuOpened;
    EXPECT_TRUE(s.desktop.messageBoxes().empty());
    EXPECT_EQ(g_closesForm1, 1);
    EXPECT_EQ(g_closesMenu, menuOpened ? 1 : 0);
  }
}

TEST(ShellTest, UnloadOtherFormsComparesNamesExactly) {
  struct Case {
    const char* name;
    // "form1" differs from the real name only in case and so must not spare the form.
    bool form1Stays;
  } cases[] = {{"nothing by this name", false}, {"form1", false}, {"Form1", true}};
  for (const Case& c : cases) {
    Shell s;
    bool sawForm1 = false;
    s.system.run([&] { UnloadOtherForms(c.name); });
    for (Form* f : s.system.forms()) sawForm1 |= f->Name() == "Form1";
    if (c.form1Stays) {
      EXPECT_FALSE(s.system.ended());
      EXPECT_TRUE(sawForm1);
      EXPECT_EQ(s.system.forms().size(), 1u) << "only Form1 stays";
    } else {
      EXPECT_TRUE(s.system.ended()) << c.name << ": Form1's close ends the program";
    }
    // Form1's close also ends the program, and even then neither close handler may run twice.
    EXPECT_LE(g_closesForm1, 1);
    EXPECT_LE(g_closesMenu, 1);
  }
}

}  // namespace
