// A test program on the real back end: a shaped canvas with a red child
// picture box, a 60 ms timer that moves the shape 3 px a tick, a pop-up menu
// that opens message boxes and a modal dialog, and ends the program. What its
// handlers see goes to standard output, with what the probe reports of the
// Qt widgets, for the X tests to read.
#include <QBuffer>
#include <QImage>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/qt/run_program.h"
#include "tests/x11/probe.h"

namespace {

using namespace platform;
using xtest::say;

constexpr COLORREF kFormColour = RGB(32, 64, 160);
constexpr COLORREF kChildColour = RGB(255, 0, 0);

// The fraction is cut off, not rounded: 119.9 prints as 119, so the reader of the output gets
// whole numbers.
std::string number(float v) { return std::to_string(static_cast<long>(v)); }

float twipsX(int pixels) { return static_cast<float>(pixels) * Screen::TwipsPerPixelX(); }
float twipsY(int pixels) { return static_cast<float>(pixels) * Screen::TwipsPerPixelY(); }

// Packs the rectangles the way ExtCreateRegion reads them: a header with their count and byte
// size, then the RECTs back to back. No rectangles gives a header alone with count 0, and so a
// region that covers nothing, which is not the same as a null handle.
HRGN makeRegion(const std::vector<RECT>& rects) {
  const auto count = static_cast<DWORD>(rects.size());
  const RGNDATAHEADER header{sizeof(RGNDATAHEADER), RDH_RECTANGLES, count, count * DWORD{sizeof(RECT)}, {0, 0, 0, 0}};
  std::vector<std::uint8_t> block(sizeof header + rects.size() * sizeof(RECT));
  std::memcpy(block.data(), &header, sizeof header);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!rects.empty()) std::memcpy(block.data() + sizeof header, rects.data(), rects.size() * sizeof(RECT));
  const XFORM identity{1, 0, 0, 1, 0, 0};
  return ExtCreateRegion(&identity, static_cast<DWORD>(block.size()), reinterpret_cast<const RGNDATA*>(block.data()));
}

// A 16 x 16 green square with clear corners: the dialog's own icon.
std::shared_ptr<const Picture> dialogIcon() {
  std::vector<std::uint32_t> pixels(256, 0x00a000);
  std::vector<std::uint8_t> alpha(256, 255);
  // Pixels run row by row, index = y * 16 + x, so the corners are 0, 15, 15 * 16 = 240 and 255.
  for (int i : {0, 15, 240, 255}) alpha[static_cast<std::size_t>(i)] = 0;
  return std::make_shared<Picture>(16, 16, std::move(pixels), std::move(alpha));
}

// A 32 x 32 orange square: the program's icon, for windows without one.
std::vector<std::uint8_t> programIconPng() {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(0xffff8000u);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// The controls are members built with the form as parent, before the constructor's body runs, so
// the body can set them up. Either button says its own line before it unloads the form, which puts
// that line ahead of any the unload prints.
class Dialog : public Form {
 public:
  Dialog() : Form("HarnessDialog") {
    setCaption("ダイアログ");
    setBorderStyle(3);
    setMaxButton(false);
    setMinButton(false);
    setShowInTaskbar(false);
    setStartUpPosition(2);
    const auto icon = dialogIcon();
    setIcon(icon);
    Move(705, 9885, 3945, 1125);
    Ok.Move(3075, 120, 795, 345);
    Ok.setCaption("OK");
    Ok.setDefault(true);
    Ok.onClick = [this] {
      say({"dialog-ok"});
      Unload(*this);
    };
    Other.Move(3075, 600, 795, 345);
    Other.setCaption("Other");
    Other.onClick = [this] {
      say({"dialog-other"});
      Unload(*this);
    };
    Title.Move(840, 180, 2175, 285);
    Title.setCaption("Kakemato");
    Title.setFont({"ＭＳ Ｐ明朝", 11.25F, true, 128});
    Version.Move(1515, 525, 1515, 285);
    Version.setCaption("Version 1.0.0");
    Version.setFont({"Times New Roman", 9.75F, true, 0});
    Rule.setBorderWidth(2);
    // Both ends lie outside the form, which is 3945 twips wide, so the line crosses it from edge
    // to edge.
    Rule.set(-45, 885, 10330, 885);
    Picture1.Move(180, 210, 480, 480);
    Picture1.setPicture(icon);
  }

  CommandButton Ok{*this, "Ok"};
  CommandButton Other{*this, "Other"};
  Label Title{*this, "Title"};
  Label Version{*this, "Version"};
  Line Rule{*this, "Rule"};
  Image Picture1{*this, "Picture1"};

  void Form_Load() override { SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }
  // Leaves cancel untouched, so the dialog never refuses to close; it only reports the mode.
  void Form_QueryUnload(int& /*cancel*/, int unloadMode) override {
    say({"dialog-unload", std::to_string(unloadMode)});
  }
};

class Harness : public Form {
 public:
  Harness() : Form("Harness") {
    Hidden.Visible = false;
    Checked.Checked = true;
    Start.onClick = [this](int) { run(true, false); };
    Stop.onClick = [this](int) { run(false, false); };
    SlowTimer.onClick = [this](int) { run(true, true); };
    // The answer is said only once the box has closed, since MsgBox's result is part of the line.
    Ask.onClick = [](int) { say({"answer", std::to_string(MsgBox("続けますか？", vbYesNo))}); };
    Tell.onClick = [](int) { say({"answer", std::to_string(MsgBox("お知らせです。\r\n二行目"))}); };
    ShowDialog.onClick = [](int) { showDialog(false); };
    ShowCancelDialog.onClick = [](int) { showDialog(true); };
    ShowShapelessDialog.onClick = [](int) { showDialog(false, true); };
    EmptyShape.onClick = [this](int) { reshape(Shape::Empty); };
    WholeShape.onClick = [this](int) { reshape(Shape::Whole); };
    TwoRects.onClick = [this](int) { reshape(Shape::TwoRects); };
    // The whole canvas, and its window with it, 40 pixels to the right.
    StepRight.onClick = [this](int) { Move(Left() + twipsX(40), Top(), Width(), Height()); };
    Metrics.onClick = [](int) {
      const ScreenMetrics m = sys().metrics();
      say({"metrics", std::to_string(m.width), std::to_string(m.height), std::to_string(m.workAreaHeight),
           std::to_string(m.captionHeight), number(m.twipsPerPixelX), number(m.twipsPerPixelY)});
    };
    Quit.onClick = [](int) {
      say({"ending"});
      End();
    };
  }

  PictureBox Child{*this, "Child"};
  Timer Ticker{*this, "Ticker", 60};
  // Members are built in the order they are declared, so Menu must stand before its items and More
  // before Ask and Tell, which take them as parents.
  MenuItem Menu{*this, "mnuHarness", "Harness"};
  MenuItem Start{Menu, "mnuStart", "Start timer"};
  MenuItem Stop{Menu, "mnuStop", "Stop timer"};
  MenuItem SlowTimer{Menu, "mnuSlow", "Slow restarting timer"};
  MenuItem Separator{Menu, "mnuSeparator", "-"};
  MenuItem Hidden{Menu, "mnuHidden", "Hidden"};
  MenuItem Checked{Menu, "mnuChecked", "Checked"};
  MenuItem More{Menu, "mnuMore", "More"};
  MenuItem Ask{More, "mnuAsk", "Ask"};
  MenuItem Tell{More, "mnuTell", "Tell"};
  MenuItem ShowDialog{Menu, "mnuDialog", "Dialog"};
  MenuItem ShowCancelDialog{Menu, "mnuCancelDialog", "Cancel dialog"};
  MenuItem ShowShapelessDialog{Menu, "mnuShapelessDialog", "Shapeless dialog"};
  MenuItem EmptyShape{Menu, "mnuEmpty", "Empty shape"};
  MenuItem WholeShape{Menu, "mnuWhole", "Whole window"};
  MenuItem TwoRects{Menu, "mnuTwo", "Two rects"};
  MenuItem StepRight{Menu, "mnuStepRight", "Step right"};
  MenuItem Metrics{Menu, "mnuMetrics", "Metrics"};
  MenuItem Quit{Menu, "mnuEnd", "End"};

  void Form_Load() override {
    setBorderStyle(0);
    setCaption("Harness");
    setBackColor(kFormColour);
    // SM_CYFULLSCREEN leaves out the caption's height; adding it back gives the full height of the
    // work area, in pixels.
    const int workArea = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION);
    Move(0, 0, Screen::Width(), twipsY(workArea));
    Child.setBorderStyle(0);
    Child.setBackColor(kChildColour);
    // At offset 0 the child, x 120 to 180, lies inside the first rectangle, x 100 to 300. After 7
    // ticks that rectangle starts at 121 and begins to leave the child behind; after 27 it starts
    // at 181, past it.
    Child.Move(twipsX(120), twipsY(120), twipsX(60), twipsY(40));
    Child.onMouseDown = [](int button, int shift, float x, float y) {
      say({"child-press", std::to_string(button), std::to_string(shift), number(x), number(y)});
    };
    Child.onClick = [this] {
      say({"child-click"});
      run(!running_, false);
    };
    // The handlers are set before reshape, because its DoEvents can already deliver events.
    Ticker.onTimer = [this] { Ticker_Timer(); };
    reshape(Shape::TwoRects);
    SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // Said last, when the window has its shape and has been shown; the first shape line therefore
    // comes before it.
    say({"ready"});
  }

  void Form_MouseDown(int button, int shift, float x, float y) override {
    say({"form-press", std::to_string(button), std::to_string(shift), number(x), number(y)});
    if (button != vbRightButton) return;
    PopupMenu(Menu);
    say({"menu-returned"});
  }

 private:
  // The numeric values go out in the shape line, 0, 1 and 2 in this order, so reordering the names
  // changes the output.
  enum class Shape { TwoRects, Empty, Whole };

  static void showDialog(bool withCancel, bool shapeless = false) {
    auto& dialog = form<Dialog>();
    // Set on every opening, true or false, so that nothing carries over from an earlier one.
    dialog.Other.setCancel(withCancel);
    // Loaded by then, and not yet shown.
    if (shapeless) SetWindowRgn(dialog.hWnd(), makeRegion({}), TRUE);
    dialog.Show(true);
    say({"dialog-closed"});
  }

  // running_ holds what was last asked for, which the child's click toggles. The timer's own state
  // won't do for that, as a slow tick switches it off while it runs.
  void run(bool running, bool slow) {
    running_ = running;
    slow_ = slow;
    Ticker.setEnabled(running);
  }

  // Said first: a press can run inside the frame's pending events. A slow
  // timer works as the game's does, stopped while its tick runs and started
  // again at the end, and takes a sixth of its interval.
  void Ticker_Timer() {
    if (slow_) Ticker.setEnabled(false);
    // Never set back: stopping and starting goes on from the same place, and ticks count while the
    // shape is empty or whole too. After 5 ticks the offset is 15 and the first rectangle spans
    // 115 to 315.
    offset_ += 3;
    ++ticks_;
    say({"tick", std::to_string(ticks_), std::to_string(offset_)});
    reshape(shape_);
    // Read again after reshape, whose DoEvents may have run a handler. Stop or a click on the
    // child clears slow_, so the tick returns here and leaves the timer as run() set it, instead
    // of starting it again below.
    if (!slow_) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    // Spins without handling events, so the handler really holds up the thread for these 10 ms.
    while (std::chrono::steady_clock::now() < until) {
    }
    if (running_) Ticker.setEnabled(true);
  }

  // Like the engine's frame: a new shape, then the pending events.
  void reshape(Shape shape) {
    // Stored before DoEvents, so that a handler run in there can choose another shape without its
    // choice being overwritten; later ticks repeat the stored one.
    shape_ = shape;
    const int o = offset_;
    // Stays null for Whole: SetWindowRgn then takes the shape away and the full window shows,
    // where an empty region would hide all of it. A region handed over belongs to the window
    // system, so it is not deleted here.
    HRGN region = 0;
    if (shape == Shape::TwoRects) region = makeRegion({{100 + o, 100, 300 + o, 200}, {150 + o, 250, 400 + o, 300}});
    if (shape == Shape::Empty) region = makeRegion({});
    SetWindowRgn(hWnd(), region, TRUE);
    say({"shape", std::to_string(static_cast<int>(shape)), std::to_string(o)});
    DoEvents();
  }

  Shape shape_ = Shape::TwoRects;
  bool running_ = false;
  bool slow_ = false;
  // Always 3 * ticks_, as both change only in Ticker_Timer.
  int offset_ = 0;
  int ticks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // QImage, unlike QPixmap, needs no application object, so the icon can be made before
  // runProgram.
  const std::vector<std::uint8_t> icon = programIconPng();
  return platform::qt::runProgram(
      argc, argv,
      [](platform::System& system) {
        // The probe goes in before the form starts, so it is in place when the form loads.
        xtest::installQtProbe();
        system.start<Harness>();
      },
      icon);
}
