// The region and painting work behind the engine's public calls, and the
// tables of sprite shapes.
#pragma once

#include <optional>

#include "assets/rgn_block.h"
#include "rgn/platform/forms/forms.h"
#include "rgn/platform/gdi/wintypes.h"

inline constexpr int RGNDataSlots = 18;
inline constexpr int RGNUserDataSlots = 8;
inline constexpr int RGNUserSpriteBase = 10000;

// The built-in shapes, slot n for sprite n; slot 17 is never filled.
extern RGNBlock RGNData[RGNDataSlots];
// Shapes for the sprite numbers 10000 to 10007; nothing fills them.
extern RGNUserBlock RGNUserData[RGNUserDataSlots];
extern bool RGNDataLoaded;

// Fills slots 0 to 16 of RGNData from the built-in lists.
void LoadRGNData();

// A new region for the sprite, offset to (x, y) twips; the caller owns it.
// Ends the program when the sprite has no valid shape.
HRGN MakeRGNRegion(int sprite, int x, int y);
// The union of previous (deleted here; 0 for none) and the sprite at (x, y).
HRGN AddRGNRegion(HRGN previous, int sprite, int x, int y);
// Paints the sprite's picture into the canvas's "WorkPicture", clipped to its shape.
void PaintRGNSprite(int sprite, platform::Form& form, int x, int y);

// The steps that placing and showing run for the painted paint modes.
void PictureRGNStep(int sprite, platform::Form& form, int x, int y, HRGN previous);
void FillRGNStep(int sprite, platform::Form& form, int x, int y, std::optional<COLORREF> colour);
void CopyRGNStep(platform::Form& form, const RECT& box);

// Twips to pixels by the engine's fixed rule, truncatedPixels (forms/twips.h).
int TwipToPixelRGN(double twips, double twipsPerPixel);

// Unloads every loaded form whose name differs from name.
void UnloadOtherFormsRGN(const std::string& name);

// The off-screen picture box of a canvas, or nullptr before it is prepared.
platform::PictureBox* WorkPictureOf(platform::Form& form);
