/*
 * Takes a canvas form through its frames: prepare, place sprites, show. The frame's state, a
 * region handle and a paint mode, travels between the calls in the form's Tag. MakeRGNWindow
 * writes it with no region, PutRGNSprite merges sprites into it, and ShowRGNWindow gives the
 * region to the window and leaves an empty frame. MakeRGNWindow has to come first, since it also
 * loads the shapes and adds the picture box used for painting.
 */
#include "rgn/mod_RGN_UserFunction.h"

#include <cstdint>
#include <string>

#include "rgn/canvas_state.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/gdi.h"

using platform::Form;
using platform::PictureBox;

void MakeRGNWindow(Form& form, int mode) {
  if (!RGNDataLoaded) {
    LoadRGNData();
    RGNDataLoaded = true;
  }
  form.setTag("0," + std::to_string(mode));
  form.setLeft(0);
  form.setTop(0);
  form.setAutoRedraw(true);
  form.setWidth(platform::Screen::Width());
  form.setHeight(static_cast<float>(GetWorkAreaHeight()));
  form.Cls();

  // A canvas prepared twice keeps its picture box.
  PictureBox* work = form.addControl<PictureBox>("WorkPicture");
  if (!work) work = WorkPictureOf(form);
  if (!work) return;
  work->setBorderStyle(0);
  work->setAutoRedraw(true);
  work->setWidth(platform::Screen::Width());
  work->setHeight(static_cast<float>(GetWorkAreaHeight()));
  // Relies on the width set above: the box's right edge lands at 0, just outside the form's left
  // side.
  work->setLeft(-work->Width());
  work->setAppearance(0);
  work->setBackColor(RGB(0, 0, 0));
  work->setVisible(true);
  work->setContainer(form);
  work->Cls();
}

void FitRGNWindow(Form& form) {
  const auto width = platform::Screen::Width();
  const auto height = static_cast<float>(GetWorkAreaHeight());
  form.Move(0, 0, width, height);
  if (PictureBox* work = WorkPictureOf(form)) work->Move(-width, work->Top(), width, height);
}

void PutRGNSprite(int sprite, Form& form, int x, int y, std::optional<COLORREF> colour) {
  const rgn::CanvasState before = rgn::ReadCanvasState(form.Tag());
  const HRGN merged = AddRGNRegion(before.region, sprite, x, y);
  // AddRGNRegion has already deleted a nonzero before.region; the value now only tells whether
  // this is the frame's first sprite.
  if (before.mode == 1) PictureRGNStep(sprite, form, x, y, before.region);
  form.setTag(rgn::WriteCanvasState(merged, std::to_string(rgn::ReadCanvasState(form.Tag()).mode)));
  if (rgn::ReadCanvasState(form.Tag()).mode == 2) FillRGNStep(sprite, form, x, y, colour);
}

void ShowRGNWindow(Form& form) {
  const rgn::CanvasState state = rgn::ReadCanvasState(form.Tag());
  RECT box{0, 0, 0, 0};
  GetRgnBox(state.region, &box);
  // From here on the window owns the frame region.
  SetWindowRgn(form.hWnd(), state.region, TRUE);
  if (state.mode == 1 || state.mode == 2) CopyRGNStep(form, box);
  // The handle leaves the Tag before events run, so a handler that places a sprite starts a new
  // frame instead of merging into the window's region.
  form.setTag(rgn::WriteCanvasState(0, state.modeText));
  platform::DoEvents();
}

int GetWorkAreaHeight() {
  const std::int64_t pixels =
      static_cast<std::int64_t>(GetSystemMetrics(SM_CYFULLSCREEN)) + GetSystemMetrics(SM_CYCAPTION);
  // A client height of 1017 pixels and a caption of 23 make 1040, or 15600 twips at 15 per pixel.
  return platform::roundedTwips(static_cast<std::int32_t>(pixels), platform::Screen::TwipsPerPixelY());
}

int PixelToTwipX(int pixels) { return platform::roundedTwips(pixels, platform::Screen::TwipsPerPixelX()); }

int PixelToTwipY(int pixels) { return platform::roundedTwips(pixels, platform::Screen::TwipsPerPixelY()); }

void SetTopMost(Form& form) {
  SetWindowPos(form.hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

void UnloadOtherForms(const std::string& name) { UnloadOtherFormsRGN(name); }
