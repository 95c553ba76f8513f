// The pixels a display shows of a form: its surface, with its picture boxes
// and lines drawn over it, opaque.
#pragma once

#include <QPainter>
#include <cstdint>
#include <vector>

#include "rgn/platform/forms/compose.h"
#include "rgn/platform/forms/forms.h"
#include "rgn/platform/gdi/region.h"

namespace platform::qt {

// Paints the form's pixels of area (form pixels) with area's top-left corner
// at the painter's origin; each form pixel is a whole square of device pixels.
void paintForm(QPainter& painter, const Form& form, const RECT& area);

// Writes the form's pixels of area (form pixels) into dst, row after row
// stride pixels apart, as 0xffRRGGBB: the run time's composition, opaque.
void composeOpaque(const Form& form, const RECT& area, std::uint32_t* dst, int stride);
// The same for device pixels, scale of them to a form pixel's side, rows
// packed. A device pixel shows the form pixel whose scaled edges, rounded as
// the window shapes round them, hold it. scratch is working room.
void composeDevice(const Form& form, const RECT& device, double scale, std::uint32_t* dst,
                   std::vector<std::uint32_t>& scratch);

}  // namespace platform::qt
