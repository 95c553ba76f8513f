// The pixels a display shows of a form: its surface, with its picture boxes
// and lines drawn over it, opaque; and what changed in them since last asked.
#pragma once

#include <QPainter>

#include "rgn/platform/forms.h"

namespace platform::qt {

// Paints the form's pixels of area (form pixels) with area's top-left corner
// at the painter's origin; each form pixel is a whole square of device pixels.
void paintForm(QPainter& painter, const Form& form, const RECT& area);

// The bounding box of what changed in the form's pixels since the last call.
RECT takeDamage(const Form& form);

bool isEmpty(const RECT& r);
bool sameRect(const RECT& a, const RECT& b);
RECT intersect(const RECT& a, const RECT& b);

}  // namespace platform::qt
