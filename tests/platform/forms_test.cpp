/*
 * Drives forms, timers, message boxes, menus, modal dialogs and shaped windows on a headless
 * desktop, where a test moves the clock, scripts the player's answers and injects presses. Small
 * forms write what happens to them through note() into the running fixture's log, and a test
 * compares that log with the expected order of events. Forms are asked of the system by type, and
 * their sizes are in twips, 15 to the pixel unless a test changes the settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "tests/support/headless.h"

using namespace platform;
using platform::headless::DialogAction;

namespace {

// The running fixture's log. note() does not check it, so a handler may log only between the
// fixture's constructor and the start of its destructor.
std::vector<std::string>* g_log = nullptr;
void note(const std::string& s) { g_log->push_back(s); }

struct Ticker : Form {
  Ticker() : Form("Ticker") {
    Timer1.onTimer = [this] { Timer1_Timer(); };
    Move(0, 0, 150, 150);
  }
  void Timer1_Timer() {
    note("tick@" + std::to_string(now()));
    if (onTick) onTick();
  }
  std::int64_t now() const { return static_cast<headless::Desktop&>(sys().backend()).now(); }
  Timer Timer1{*this, "Timer1", 60};
  std::function<void()> onTick;
};

struct Clicky : Form {
  Clicky() : Form("Clicky") {
    setBorderStyle(0);
    Move(0, 0, 300, 300);  // 20 x 20 px at 15 twips per pixel
    setVisible(true);
  }
  void Form_MouseDown(int button, int, float, float) override { note("down " + std::to_string(button)); }
};

// Three forms whose closes unload one another, as a shutdown does.
struct Closer : Form {
  explicit Closer(std::string name) : Form(std::move(name)) {}
  // The note comes before the nested Unload, so the log shows the outer close first: "close A",
  // then "close B".
  void Form_QueryUnload(int&, int) override {
    note("close " + Name());
    if (alsoUnload) Unload(*alsoUnload);
  }
  Form* alsoUnload = nullptr;
};
struct A : Closer {
  A() : Closer("A") {}
};
struct B : Closer {
  B() : Closer("B") {}
};
struct C : Closer {
  C() : Closer("C") {}
};

struct Dialog : Form {
  Dialog() : Form("Dialog") {
    // Position 2 centres the form on the screen when it is shown. The client area set below is 200
    // x 100 pixels, so on a 1024 x 768 screen it stands at (412, 334).
    setStartUpPosition(2);
    setClientSize(3000, 1500);
    OK.setCaption("OK");
    OK.setDefault(true);
    OK.Move(100, 100, 600, 300);
    OK.onClick = [this] { Unload(*this); };
  }
  void Form_Load() override { note("load dialog"); }
  CommandButton OK{*this, "Command1"};
};

class FormsTest : public ::testing::Test {
 protected:
  FormsTest() { g_log = &log; }
  ~FormsTest() override { g_log = nullptr; }
  std::vector<std::string> log;
  testing_support::Headless h;
};

// Enabled at 30, the timer ticks at 30 + 60 = 90 and every 60 after that, not at multiples of 60
// counted from zero.
TEST_F(FormsTest, EnablingStartsAFullIntervalAndTicksRepeat) {
  Ticker& t = h.system.form<Ticker>();
  h.desktop.advance(30);
  t.Timer1.setEnabled(true);
  h.desktop.advance(180);  // to 210
  EXPECT_EQ(log, (std::vector<std::string>{"tick@90", "tick@150", "tick@210"}));
  log.clear();
  h.desktop.advance(20);
  t.Timer1.setEnabled(false);
  h.desktop.advance(100);
  EXPECT_TRUE(log.empty()) << "a stopped timer does not tick";
  t.Timer1.setEnabled(true);  // at 330
  // Stopping and restarting inside the handler begins a full interval from the tick itself: 330 +
  // 60 = 390, then 390 + 60 = 450, with no tick lost or doubled.
  t.onTick = [&] {
    t.Timer1.setEnabled(false);
    t.Timer1.setEnabled(true);
  };
  h.desktop.advance(120);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@390", "tick@450"}));
}

TEST_F(FormsTest, ATickNeverRunsInsideItselfButAPressDoesInsideADispatch) {
  Ticker& t = h.system.form<Ticker>();
  h.system.form<Clicky>();
  t.onTick = [&] {
    // A tick posted for the timer whose handler is still running is dropped: DoEvents delivers the
    // waiting press but no second "tick@60", neither inside the handler nor after it.
    h.system.post({Event::Kind::Tick, t.Timer1.id()});
    DoEvents();
    note("tick done");
  };
  t.Timer1.setEnabled(true);
  h.desktop.queuePress(3, 3, vbLeftButton);
  h.desktop.advance(60);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@60", "down 1", "tick done"}));
}

TEST_F(FormsTest, MessageBoxesReturnThePlayersAnswer) {
  // The scripted answer waits until a box offers a choice, so it passes over "one" and is taken by
  // "two"; "three" then finds none left.
  h.desktop.answerMessageBox(vbNo);
  EXPECT_EQ(MsgBox("one"), vbOK) << "a box with one button takes no scripted answer";
  EXPECT_EQ(MsgBox("two", vbYesNo), vbNo);
  EXPECT_EQ(MsgBox("three", vbYesNo), vbYes) << "unscripted, the default button";
  ASSERT_EQ(h.desktop.messageBoxes().size(), 3u);
  EXPECT_EQ(h.desktop.messageBoxes()[1].text, "two");
  EXPECT_EQ(h.desktop.messageBoxes()[1].style, vbYesNo);
  EXPECT_EQ(h.desktop.messageBoxes()[1].caption, "Kakemato");
}

TEST_F(FormsTest, APopupReturnsAfterTheChosenItemsClickHasRun) {
  Clicky& f = h.system.form<Clicky>();
  MenuItem top(f, "top", "top");
  MenuItem sub(top, "sub", "Sub");
  MenuItem leaf0(sub, "leaf", "Zero", 0);
  // The last argument is the index handed to the shared click handler, which is how choosing "One"
  // logs "leaf 1".
  MenuItem leaf1(sub, "leaf", "One", 1);
  MenuItem hidden(top, "hidden", "Hidden");
  hidden.Visible = false;
  MenuItem line(top, "line", "-");
  MenuItem quit(top, "quit", "Quit");
  quit.Checked = true;
  leaf0.onClick = leaf1.onClick = [](int index) { note("leaf " + std::to_string(index)); };
  h.desktop.chooseMenu({"Sub", "One"});
  f.PopupMenu(top);
  note("returned");
  h.desktop.dismissMenu();
  f.PopupMenu(top);
  h.desktop.chooseMenu({"Hidden"});
  f.PopupMenu(top);
  EXPECT_EQ(log, (std::vector<std::string>{"leaf 1", "returned"}));
  ASSERT_EQ(h.desktop.menus().size(), 3u);
  // The first menu, flattened in display order: Sub, Zero, One, separator, Quit. Submenu items
  // follow their parent one level deeper, and the hidden item takes no line.
  const auto& lines = h.desktop.menus()[0].lines;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].caption, "Sub");
  EXPECT_EQ(lines[1].depth, 1);
  EXPECT_EQ(lines[2].caption, "One");
  EXPECT_TRUE(lines[3].separator);
  EXPECT_TRUE(lines[4].checked);
  EXPECT_TRUE(h.desktop.menus()[2].chosen.empty()) << "a hidden item cannot be chosen";
}

TEST_F(FormsTest, AModalFormReturnsOnceClosedAndLoadsAfreshWhenShownAgain) {
  auto showDialog = [&] {
    h.system.form<Dialog>().Show(true);
    note("returned");
  };
  // Scripted actions are taken in order while the modal Show runs. Escape leaves the dialog open,
  // as the next look shows, and Enter presses the default button, whose click unloads the form.
  h.desktop.inDialog(DialogAction::look([&](Form& d) {
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(d.window().x(), (1024 - 200) / 2);
    EXPECT_EQ(d.window().y(), (768 - 100) / 2);
    note("open");
    // Moved off centre so that the second showing proves a new placement, not a kept one.
    d.Move(0, 0, d.Width(), d.Height());
  }));
  h.desktop.inDialog(DialogAction::escape());
  h.desktop.inDialog(DialogAction::look([&](Form&) { note("still open"); }));
  h.desktop.inDialog(DialogAction::enter());
  h.system.run(showDialog);
  h.desktop.inDialog(
      DialogAction::look([&](Form& d) { EXPECT_EQ(d.window().x(), (1024 - 200) / 2) << "centred again"; }));
  h.desktop.inDialog(DialogAction::button("OK"));
  h.system.run(showDialog);
  EXPECT_EQ(log,
            (std::vector<std::string>{"load dialog", "open", "still open", "returned", "load dialog", "returned"}));
  EXPECT_EQ(h.system.forms().size(), 0u);
}

// Unload on a form already closed does nothing. B is still met, and its name can still be read,
// but it logs no second close, and neither does A when C closes.
TEST_F(FormsTest, AWalkMeetsEveryFormOnceWhileClosesUnloadOneAnother) {
  A& a = h.system.form<A>();
  B& b = h.system.form<B>();
  C& c = h.system.form<C>();
  a.alsoUnload = &b;  // gone before the walk reaches it
  c.alsoUnload = &a;  // already closing
  h.system.run([&] {
    for (Form* f : h.system.forms()) {
      note("meet " + f->Name());
      Unload(*f);
    }
  });
  EXPECT_EQ(log, (std::vector<std::string>{"meet A", "close A", "close B", "meet B", "meet C", "close C"}));
  EXPECT_TRUE(h.system.forms().empty());
  EXPECT_EQ(h.system.handles().liveCount(ObjectKind::Window), 0);
}

TEST_F(FormsTest, EndingStopsEveryFurtherEvent) {
  Ticker& t = h.system.form<Ticker>();
  h.system.form<Clicky>();
  // The press is queued before End() and would land on Clicky, yet it is not delivered; and an
  // advance of 600, room for ten ticks, brings one.
  t.onTick = [&] {
    h.desktop.queuePress(3, 3, vbLeftButton);
    End();
  };
  t.Timer1.setEnabled(true);
  h.desktop.advance(600);
  EXPECT_TRUE(h.system.ended());
  EXPECT_EQ(log, (std::vector<std::string>{"tick@60"}));
  h.desktop.press(3, 3, vbLeftButton);
  DoEvents();
  EXPECT_EQ(MsgBox("after the end"), 0);
  EXPECT_EQ(log.size(), 1u);
}

// Input that comes while the back end pumps waits for that dispatch; input that comes anywhere
// else, in the middle of a handler as in a modal loop, runs at once.
TEST_F(FormsTest, InputRunsAtOnceExceptWhileTheBackEndPumps) {
  Ticker& t = h.system.form<Ticker>();
  h.system.form<Clicky>();
  t.onTick = [&] {
    t.Timer1.setEnabled(false);
    h.desktop.press(3, 3, vbLeftButton);
    note("after the press");
    h.desktop.queuePress(3, 3, vbRightButton);
    note("queued");
    DoEvents();
    note("after DoEvents");
  };
  t.Timer1.setEnabled(true);
  h.desktop.advance(60);
  EXPECT_EQ(log,
            (std::vector<std::string>{"tick@60", "down 1", "after the press", "queued", "down 2", "after DoEvents"}));
}

// ------------------------------------------------------------------ the composed screen

struct Shaped : Form {
  Shaped() : Form("Shaped") {
    setBorderStyle(0);
    setBackColor(RGB(200, 10, 10));
    Move(1500, 750, 600, 600);  // at (100, 50), 40 x 40 px
    Button.setBackColor(RGB(0, 0, 255));
    Button.Move(300, 300, 300, 300);  // (20, 20) to (40, 40) in the form
    Button.onMouseDown = [](int b, int, float, float) { note("button " + std::to_string(b)); };
    setVisible(true);
  }
  void Form_MouseDown(int button, int, float, float) override { note("form " + std::to_string(button)); }
  PictureBox Button{*this, "Button"};
};

TEST_F(FormsTest, AShapedWindowShowsExactlyInsideItsShapeAndPressesOutsideFallThrough) {
  Shaped& f = h.system.form<Shaped>();
  // An L of two rectangles; the button's square is cut by it.
  struct {
    // ExtCreateRegion reads a header followed at once by its rectangles: 32 bytes plus two of 16
    // make the 64 passed below.
    RGNDATAHEADER rdh;
    RECT rects[2];
  } data{{32, RDH_RECTANGLES, 2, 32, {0, 0, 30, 30}}, {{0, 0, 30, 10}, {0, 10, 25, 30}}};
  SetWindowRgn(f.hWnd(), ExtCreateRegion(nullptr, 64, reinterpret_cast<const RGNDATA*>(&data)), TRUE);
  const auto screen = h.desktop.compose();
  // The scan goes 10 pixels beyond the 40 x 40 form on each side, so that a spill outside the
  // window would show too.
  for (int y = 40; y < 100; ++y) {
    for (int x = 90; x < 150; ++x) {
      const int fx = x - 100, fy = y - 50;
      const bool inShape = (fx >= 0 && fy >= 0) && ((fy < 10 && fx < 30) || (fy >= 10 && fy < 30 && fx < 25));
      const bool inButton = fx >= 20 && fx < 40 && fy >= 20 && fy < 40;
      // Composed pixels are 0xRRGGBB, red high, unlike the COLORREF that RGB() builds: RGB(200,
      // 10, 10) is seen as 0xc80a0a.
      const std::uint32_t want = !inShape ? headless::Desktop::desktopPixel(x, y) : inButton ? 0x0000ffu : 0xc80a0au;
      ASSERT_EQ(screen.at(x, y), want) << x << "," << y;
    }
  }
  // Right and bottom edges are exclusive: (24, 29) is the last pixel of the lower rectangle and
  // lies in the button, while column 25 and row 30 are already outside and count as presses on the
  // desktop.
  EXPECT_TRUE(h.desktop.press(100 + 24, 50 + 29, vbLeftButton));
  EXPECT_FALSE(h.desktop.press(100 + 25, 50 + 29, vbLeftButton)) << "one pixel right of the shape";
  EXPECT_FALSE(h.desktop.press(100 + 10, 50 + 30, vbLeftButton)) << "one pixel below the shape";
  EXPECT_TRUE(h.desktop.press(100 + 5, 50 + 5, vbRightButton));
  EXPECT_EQ(log, (std::vector<std::string>{"button 1", "form 2"}));
  EXPECT_EQ(h.desktop.desktopPresses(), 2);
}

TEST_F(FormsTest, TopmostWindowsStayAboveOrdinaryOnes) {
  Shaped& top = h.system.form<Shaped>();
  Clicky& plain = h.system.form<Clicky>();
  // Puts Clicky's 20 x 20 pixels over Shaped's upper left corner, so that (105, 55) lies in both;
  // Shaped's button begins only at (120, 70).
  plain.Move(1500, 750, 300, 300);
  plain.setBackColor(RGB(0, 255, 0));
  SetWindowPos(top.hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetWindowPos(plain.hWnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  EXPECT_EQ(h.desktop.compose().at(105, 55), 0xc80a0au);
  EXPECT_EQ(h.system.stack().back(), &top.window());
}

TEST_F(FormsTest, SystemMetricsAndScreenFollowTheSettings) {
  // The full-screen height is the work area's less the caption, 719 - 19 = 700. The new values
  // count although the system was built before they were set.
  h.desktop.settings() = {1366, 768, 719, 19, 7.5F};
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 700);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_FLOAT_EQ(Screen::Width(), 1366 * 7.5F);
  EXPECT_FLOAT_EQ(Screen::TwipsPerPixelY(), 7.5F);
}

TEST_F(FormsTest, AWindowOwnsTheShapeItIsGivenAndFreesTheOneItReplaces) {
  Shaped& f = h.system.form<Shaped>();
  auto& handles = h.system.handles();
  struct {
    RGNDATAHEADER rdh;
    RECT rect;
  } data{{32, RDH_RECTANGLES, 1, 16, {0, 0, 5, 5}}, {0, 0, 5, 5}};
  const HRGN first = ExtCreateRegion(nullptr, 48, reinterpret_cast<const RGNDATA*>(&data));
  const HRGN second = ExtCreateRegion(nullptr, 48, reinterpret_cast<const RGNDATA*>(&data));
  SetWindowRgn(f.hWnd(), first, TRUE);
  EXPECT_EQ(DeleteObject(first), FALSE) << "the window's region is not the caller's to free";
  SetWindowRgn(f.hWnd(), second, TRUE);
  EXPECT_FALSE(handles.alive(first));
  EXPECT_EQ(handles.liveCount(ObjectKind::Region), 1);
  // Passing no region frees the one the window holds, so the live count falls from 1 to 0.
  EXPECT_EQ(SetWindowRgn(f.hWnd(), 0, TRUE), 1);
  EXPECT_EQ(handles.liveCount(ObjectKind::Region), 0);
  EXPECT_EQ(f.window().shape(), nullptr) << "no region means the whole window";
  EXPECT_EQ(SetWindowRgn(9999, 0, TRUE), 0);
}

}  // namespace
