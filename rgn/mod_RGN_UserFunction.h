// The sprite engine's calls for the game: canvases, frames of sprites, and
// the conversions between pixels and twips.
#pragma once

#include <optional>
#include <string>

#include "rgn/platform/forms/forms.h"

// Prepares form as a canvas over the work area with the paint mode (0 shape
// only, 1 pictures, 2 fill colour). Does not show it.
void MakeRGNWindow(platform::Form& form, int mode);
// Makes a canvas cover the work area as it is now, keeping its frame, its
// paint mode and its painted pixels.
void FitRGNWindow(platform::Form& form);
// Places a sprite in the frame being composed, its origin at (x, y) twips.
void PutRGNSprite(int sprite, platform::Form& form, int x, int y, std::optional<COLORREF> colour = std::nullopt);
// Ends the frame: its shape becomes the window's, then pending events run,
// so it can run press handlers before it returns.
void ShowRGNWindow(platform::Form& form);

// The height of the desktop work area in twips.
int GetWorkAreaHeight();
int PixelToTwipX(int pixels);
int PixelToTwipY(int pixels);

// Lifts the form into the topmost band and shows it.
void SetTopMost(platform::Form& form);
// Unloads every loaded form but those named name.
void UnloadOtherForms(const std::string& name);
