// The pixels a display shows of a form: its surface, with its controls drawn
// over it in their order. Both back ends show forms through it, so that the
// headless screen and the real one are one renderer's.
#pragma once

#include <cstdint>

#include "rgn/platform/forms/forms.h"
#include "rgn/platform/gdi/region.h"

namespace platform {

// Which controls the composer draws: all of them, or only those that have no
// native widget of their own (picture boxes and lines), for a back end that
// shows buttons and images as native widgets over the form.
enum class ControlsDrawn { All, WithoutNativeWidgets };

bool isEmpty(const RECT& r);
RECT intersect(const RECT& a, const RECT& b);

// Writes the form's pixels of area (form pixels) into dst, row after row
// stride pixels apart, as 0x00RRGGBB.
void composeForm(const Form& form, const RECT& area, std::uint32_t* dst, int stride,
                 ControlsDrawn drawn = ControlsDrawn::All);

// Where the form's pixels may have changed since the last call: the boxes
// drawn on it and on its picture boxes, in form pixels.
Region takeDamage(const Form& form);

}  // namespace platform
