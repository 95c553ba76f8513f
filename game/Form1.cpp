#include "game/Form1.h"

#include <cmath>

#include "game/Form2.h"
#include "game/Form3.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/forms/system.h"
#include "shell/frmMenu.h"

using platform::form;

namespace {

constexpr int StartButton = 0;
constexpr int StandingHorse = 11;
constexpr int Target = 12;
constexpr int TargetLeftHalf = 13;
constexpr int TargetRightHalf = 14;
constexpr int Arrow = 15;
constexpr int Rider = 16;

// The screen's width in twips, read afresh: inside the form, a bare Width() would be the form's own.
float ScreenWidth() { return platform::Screen::Width(); }

// The screen width in twips, rounded halves to even, as the targets are placed.
std::int32_t roundedWidth() { return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(ScreenWidth()))); }

}  // namespace

Form1::Form1() : Form("Form1") {
  setBackColor(RGB(0, 0, 0));
  setBorderStyle(0);
  setShowInTaskbar(false);
  setAutoRedraw(true);
  setCaption("Form1");
  Picture1.setBackColor(RGB(255, 0, 0));
  Picture1.setBorderStyle(0);
  Picture1.Move(0, 0, 255, 255);
  Picture1.onMouseDown = [this](int button, int shift, float x, float y) { Picture1_MouseDown(button, shift, x, y); };
  Picture1.onClick = [this] { Picture1_Click(); };
  Timer1.onTimer = [this] { Timer1_Timer(); };
}

void Form1::DrawRestingFrame() {
  PutRGNSprite(StandingHorse, *this, HorseX, HorseY);
  PutRGNSprite(Rider, *this, HorseX + PixelToTwipX(5), HorseY - PixelToTwipY(10));
  PutRGNSprite(StartButton, *this, 0, GetWorkAreaHeight() - PixelToTwipY(40));
  ShowRGNWindow(*this);
}

void Form1::DrawWholeTargets() {
  Form3& targets = form<Form3>();
  for (int i = 0; i < 3; ++i) PutRGNSprite(Target, targets, TargetX[i], 0);
  ShowRGNWindow(targets);
}

void Form1::PlaceTargets() {
  // Snapped to the horse's 3-pixel grid so that the exact hit tests can succeed.
  const std::int32_t p = PixelToTwipX(3);
  TargetX[0] = ((roundedWidth() / 4) / p) * p;
  TargetX[1] = (((roundedWidth() / 4) * 2) / p) * p;
  TargetX[2] = (((roundedWidth() / 4) * 3) / p) * p;
}

void Form1::LayOutScene() {
  HorseY = GetWorkAreaHeight() - PixelToTwipY(28);
  Picture1.Move(0, static_cast<float>(GetWorkAreaHeight() - PixelToTwipY(40)));
  PlaceTargets();
}

void Form1::Form_Load() {
  HorseX = 0;
  // The standing horse's lowest opaque row is its row 27: it rests on the work area's edge.
  HorseY = GetWorkAreaHeight() - PixelToTwipY(28);
  MakeRGNWindow(*this, 0);
  DrawRestingFrame();
  Picture1.Move(0, static_cast<float>(GetWorkAreaHeight() - PixelToTwipY(40)));

  Form2& line = form<Form2>();
  line.Move(ScreenWidth(), static_cast<float>(PixelToTwipY(8)), line.Width(), line.Height());
  line.setWidth(static_cast<float>(PixelToTwipX(1)));
  line.setHeight(static_cast<float>(GetWorkAreaHeight() - PixelToTwipY(50)));
  line.setVisible(true);

  PlaceTargets();

  Form3& targets = form<Form3>();
  MakeRGNWindow(targets, 1);
  DrawWholeTargets();
  targets.setVisible(true);

  SetTopMost(*this);
  SetTopMost(line);
  SetTopMost(targets);
  // A character, not a one-letter literal: GCC 12 at -O3 warns falsely of overlap (-Wrestrict) on the latter.
  PlayState = 'w';
}

void Form1::Timer1_Timer() {
  Timer1.setEnabled(false);
  AdvanceHorse();
  if (PlayState == "s1") {
    ShotStart();
  } else if (PlayState == "s2") {
    ShotResolution();
  }
  if (PlayState != "w") Timer1.setEnabled(true);
}

void Form1::AdvanceHorse() {
  HorseX += PixelToTwipX(3);
  const int lift = ((GallopFrame - 5) / 4) + 11;
  PutRGNSprite(GallopFrame + 1, *this, HorseX, HorseY);
  PutRGNSprite(Rider, *this, HorseX + PixelToTwipX(6), HorseY - PixelToTwipY(lift));
  PutRGNSprite(StartButton, *this, 0, GetWorkAreaHeight() - PixelToTwipY(40));
  // Can run press handlers: a shot asked for here starts in this same tick.
  ShowRGNWindow(*this);
  GallopFrame += 1;
  if (GallopFrame > 9) GallopFrame = 0;
  // Equality goes on for one more tick: the horse has left only when its left edge is past the screen.
  if (static_cast<double>(ScreenWidth()) < static_cast<double>(HorseX)) EndOfRun();
}

void Form1::EndOfRun() {
  // A press handled during this tick's frame may have switched the timer on again.
  Timer1.setEnabled(false);
  platform::MsgBox(Score == 90 ? "100点満点！完璧です。" : std::to_string(Score) + "点です。", platform::vbOKOnly);
  if (platform::MsgBox("もう一回挑戦します？", platform::vbYesNo) != platform::vbYes) platform::End();
  Score = 0;
  HorseX = 0;
  ArrowCount = 0;
  // The opening scene fits the screen as it is now, as at the load.
  LayOutScene();
  Form3& targets = form<Form3>();
  for (int i = 0; i < 3; ++i) {
    TargetBroken[i] = 0;
    PutRGNSprite(Target, targets, TargetX[i], 0);
  }
  ShowRGNWindow(targets);
  DrawRestingFrame();
  PlayState = 'w';
}

void Form1::ShotStart() {
  ShotX = HorseX + PixelToTwipX(30);
  form<Form2>().setLeft(static_cast<float>(ShotX + PixelToTwipX(4)));
  PlayState = "s2";
}

void Form1::ShotResolution() {
  form<Form2>().setLeft(ScreenWidth());
  // The press rules keep a run below 100 arrows; never write past the spare entry.
  if (ArrowCount > MaxArrows - 1) {
    PlayState = "";
    return;
  }
  ArrowX[ArrowCount] = ShotX - PixelToTwipX(3);
  ArrowY[ArrowCount] = 0;
  for (int i = 0; i < 3; ++i) {
    if (!(TargetX[i] < ShotX && ShotX < TargetX[i] + PixelToTwipX(24))) continue;
    if (ShotX == TargetX[i] + PixelToTwipX(12)) {
      TargetBroken[i] = 1;
      Score += 30;
    } else {
      ArrowY[ArrowCount] = PixelToTwipY(8);
      Score += (ShotX == TargetX[i] + PixelToTwipX(15) || ShotX == TargetX[i] + PixelToTwipX(9)) ? 20 : 10;
    }
  }
  Form3& targets = form<Form3>();
  for (int i = 0; i < 3; ++i) {
    if (TargetBroken[i] != 0) {
      PutRGNSprite(TargetLeftHalf, targets, TargetX[i] - PixelToTwipX(5), 0);
      PutRGNSprite(TargetRightHalf, targets, TargetX[i] + PixelToTwipX(5), 0);
    } else {
      PutRGNSprite(Target, targets, TargetX[i], 0);
    }
  }
  const std::int32_t last = ArrowCount;
  for (std::int32_t j = 0; j <= last; ++j) PutRGNSprite(Arrow, targets, ArrowX[j], ArrowY[j]);
  // Can run press handlers: a shot asked for here is lost, as PlayState is cleared below.
  ShowRGNWindow(targets);
  ArrowCount += 1;
  PlayState = "";
}

void Form1::Form_MouseDown(int button, int /*shift*/, float /*x*/, float /*y*/) {
  Timer1.setEnabled(false);
  if (button == platform::vbRightButton) PopupMenu(form<frmMenu>().mpop);
  if (button == platform::vbLeftButton && ArrowCount < MaxArrows) PlayState = "s1";
  Timer1.setEnabled(true);
}

void Form1::Picture1_MouseDown(int button, int /*shift*/, float /*x*/, float /*y*/) {
  if (button == platform::vbRightButton) {
    Timer1.setEnabled(false);
    PopupMenu(form<frmMenu>().mpop);
    Timer1.setEnabled(true);
  }
  if (button == platform::vbLeftButton) {
    if (PlayState.empty() && ArrowCount < MaxArrows) {
      PlayState = "s1";
    } else if (PlayState == "w") {
      Timer1.setEnabled(true);
      PlayState = "";
    }
  }
}

void Form1::Form_ScreenChange() {
  FitRGNWindow(*this);
  Form3& targets = form<Form3>();
  FitRGNWindow(targets);
  // The button's picture box stands where the next frame draws the button's sprite.
  Picture1.Move(0, static_cast<float>(GetWorkAreaHeight() - PixelToTwipY(40)));
  Form2& line = form<Form2>();
  const bool parked = line.Left() != static_cast<float>(ShotX + PixelToTwipX(4));
  line.Move(parked ? ScreenWidth() : line.Left(), line.Top(), line.Width(),
            static_cast<float>(GetWorkAreaHeight() - PixelToTwipY(50)));
  if (PlayState != "w") {
    // A run keeps its row and columns; its next tick draws the button in its new place.
    return;
  }
  LayOutScene();
  DrawWholeTargets();
  DrawRestingFrame();
}

void Form1::Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {
  UnloadOtherForms(Name());
  platform::End();
}
