// The game: the horse-and-rider window, its start button and its tick.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "rgn/platform/forms/forms.h"

class Form1 : public platform::Form {
 public:
  static constexpr int MaxArrows = 100;

  Form1();

  // The game record.
  std::int32_t HorseX = 0;
  std::int32_t HorseY = 0;
  std::string PlayState;
  std::int32_t ShotX = 0;
  std::array<std::int32_t, MaxArrows + 1> ArrowX{};
  std::array<std::int32_t, MaxArrows + 1> ArrowY{};
  std::int32_t ArrowCount = 0;
  std::array<std::int32_t, 3> TargetX{};
  std::array<std::int32_t, 3> TargetBroken{};
  std::int32_t GallopFrame = 0;
  std::int32_t Score = 0;

  platform::PictureBox Picture1{*this, "Picture1"};
  platform::Timer Timer1{*this, "Timer1", 60};

  // Called by the run time when the form loads: builds the opening scene.
  void Form_Load() override;
  // Called for a press on the horse or the rider.
  void Form_MouseDown(int button, int shift, float x, float y) override;
  // Called when the form is asked to close, by the player or by an unload.
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  // Called when the screen, its work area or its scale changed.
  void Form_ScreenChange() override;
  // Called for a press on the start button.
  void Picture1_MouseDown(int button, int shift, float x, float y);
  void Picture1_Click() {}
  // Called every 60 ms while Timer1 is enabled.
  void Timer1_Timer();

 private:
  void AdvanceHorse();
  void EndOfRun();
  void ShotStart();
  void ShotResolution();
  void DrawRestingFrame();
  // The horse's row, the button's place and the target columns, from the screen as it is now.
  void LayOutScene();
  void PlaceTargets();
  void DrawWholeTargets();
};
