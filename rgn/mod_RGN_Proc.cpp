/*
 * Turns sprite numbers into GDI regions and paints pictures or plain colours through them.
 * LoadRGNData has to fill the shape table before a built-in sprite is asked for; MakeRGNRegion
 * then builds a fresh region from the table, and the merging and painting steps work on that.
 * Painting goes to the off-screen "WorkPicture" box, and CopyRGNStep brings the finished frame to
 * the form. The painting steps delete the regions they make, while AddRGNRegion hands its result
 * to the caller.
 */
#include "rgn/mod_RGN_Proc.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "assets/frm_RGN_Picture.h"
#include "assets/mod_RGN_Data.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/gdi.h"

using platform::Form;
using platform::PictureBox;

RGNBlock RGNData[RGNDataSlots];
RGNUserBlock RGNUserData[RGNUserDataSlots];
bool RGNDataLoaded = false;

namespace {

constexpr XFORM kIdentity{1.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F};

// Ends the program the way a failed region does; never returns.
[[noreturn]] void failRGN(const std::string& message) {
  platform::MsgBox(message, platform::vbOKOnly);
  platform::End();
}

template <class Block>
HRGN createFrom(const Block& block) {
  // The header's own sizes say how much to read, but never more than the block holds.
  const std::uint64_t claimed = static_cast<std::uint64_t>(block.rdh.nRgnSize) + block.rdh.dwSize;
  // The sum is 64 bits wide so that it cannot wrap: a 32-byte header and 64 bytes of rectangles
  // give 96, but 0xFFFFFFFF plus 32 would come to 31 in 32 bits.
  const auto count = static_cast<DWORD>(std::min<std::uint64_t>(claimed, sizeof(Block)));
  return ExtCreateRegion(&kIdentity, count, reinterpret_cast<const RGNDATA*>(&block));
}

}  // namespace

void LoadRGNData() {
  for (int sprite = 0; sprite < RGNSpriteCount; ++sprite) SetRGNData[sprite](RGNData[sprite]);
}

int TwipToPixelRGN(double twips, double twipsPerPixel) { return platform::truncatedPixels(twips, twipsPerPixel); }

HRGN MakeRGNRegion(int sprite, int x, int y) {
  HRGN region = 0;
  if (sprite >= RGNUserSpriteBase) {
    // Sprite 10003 takes slot 3; 10008 and above lie past the table.
    const int slot = sprite - RGNUserSpriteBase;
    if (slot >= RGNUserDataSlots) failRGN("Sprite number " + std::to_string(sprite) + " is outside the region tables.");
    region = createFrom(RGNUserData[slot]);
  } else {
    if (sprite < 0 || sprite >= RGNDataSlots) {
      failRGN("Sprite number " + std::to_string(sprite) + " is outside the region tables.");
    }
    region = createFrom(RGNData[sprite]);
  }
  // failRGN never returns, so callers get a nonzero handle and need no test of their own.
  if (region == 0) failRGN("It failed in reading of region data.");
  if (x != 0 || y != 0) {
    OffsetRgn(region, TwipToPixelRGN(x, platform::Screen::TwipsPerPixelX()),
              TwipToPixelRGN(y, platform::Screen::TwipsPerPixelY()));
  }
  return region;
}

HRGN AddRGNRegion(HRGN previous, int sprite, int x, int y) {
  const HRGN merged = MakeRGNRegion(sprite, x, y);
  if (previous != 0) {
    // The union is written over merged itself; previous must stay alive until its area has been
    // taken in.
    CombineRgn(merged, previous, merged, RGN_OR);
    DeleteObject(previous);
  }
  return merged;
}

PictureBox* WorkPictureOf(Form& form) { return dynamic_cast<PictureBox*>(form.findControl("WorkPicture")); }

void PaintRGNSprite(int sprite, Form& form, int x, int y) {
  PictureBox* work = WorkPictureOf(form);
  const HRGN region = MakeRGNRegion(sprite, 0, 0);
  OffsetRgn(region, TwipToPixelRGN(x, platform::Screen::TwipsPerPixelX()),
            TwipToPixelRGN(y, platform::Screen::TwipsPerPixelY()));
  if (work) {
    SelectClipRgn(work->hDC(), region);
    const auto& picture = platform::form<frm_RGN_Picture>().pPicture(static_cast<std::int16_t>(sprite)).GetPicture();
    if (picture) work->PaintPicture(*picture, static_cast<float>(x), static_cast<float>(y));
    // Without this the next paint into the box would still be cut to this sprite's outline.
    SelectClipRgn(work->hDC(), 0);
  }
  DeleteObject(region);
}

void PictureRGNStep(int sprite, Form& form, int x, int y, HRGN previous) {
  // The frame's first sprite starts from a clean picture.
  if (previous == 0) {
    if (PictureBox* work = WorkPictureOf(form)) work->Cls();
  }
  PaintRGNSprite(sprite, form, x, y);
}

void FillRGNStep(int sprite, Form& form, int x, int y, std::optional<COLORREF> colour) {
  const LOGBRUSH solid{BS_SOLID, colour.value_or(form.BackColor()), 0};
  const HBRUSH brush = CreateBrushIndirect(&solid);
  // The sprite's own region, not the merged one, which would recolour the sprites placed before
  // it.
  const HRGN region = MakeRGNRegion(sprite, x, y);
  if (PictureBox* work = WorkPictureOf(form)) FillRgn(work->hDC(), region, brush);
  DeleteObject(brush);
  DeleteObject(region);
}

void CopyRGNStep(Form& form, const RECT& box) {
  form.Cls();
  if (PictureBox* work = WorkPictureOf(form)) {
    // Box and form share one pixel grid, so one corner serves as source and target: a box from
    // (10, 20) to (110, 70) copies 100 by 50 pixels.
    BitBlt(form.hDC(), box.left, box.top, box.right - box.left, box.bottom - box.top, work->hDC(), box.left, box.top,
           SRCCOPY);
  }
}

void UnloadOtherFormsRGN(const std::string& name) {
  // The walk is over the forms loaded when it began; unloads may remove more on the way.
  for (Form* form : platform::sys().forms()) {
    if (form->Name() != name) platform::Unload(*form);
  }
}
