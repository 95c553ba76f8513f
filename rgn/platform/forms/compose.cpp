/*
 * Builds the pixels a form shows: the form's surface is read for the asked area, then its visible
 * controls are painted over it in list order, so a later one covers an earlier one. Each control
 * is clipped to the area, and dst's first pixel stands for the area's top-left corner. Damage is
 * gathered separately from the surfaces of the form and its picture boxes, so that a caller can
 * compose just the boxes that were drawn on.
 */
#include "rgn/platform/forms/compose.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/objects.h"
#include "rgn/platform/gdi/surface.h"

#include <algorithm>

namespace platform {
namespace {

void fill(const RECT& box, const RECT& area, std::uint32_t colour, std::uint32_t* dst, int stride) {
  const RECT part = intersect(box, area);
  for (int y = part.top; y < part.bottom; ++y) {
    // Boxes that share rows but miss each other sideways leave right below left, so the width is
    // held at 0 and nothing is written.
    std::fill_n(dst + static_cast<std::ptrdiff_t>(y - area.top) * stride + (part.left - area.left),
                std::max(part.right - part.left, 0), colour);
  }
}

// Icons are drawn where they are at least half covered: the composer does not blend.
void draw(const Picture& picture, int ox, int oy, const RECT& area, std::uint32_t* dst, int stride) {
  const RECT part = intersect({ox, oy, ox + picture.width(), oy + picture.height()}, area);
  for (int y = part.top; y < part.bottom; ++y) {
    // Shifted back by area.left so that form x indexes the row: with area.left 10, x 12 writes the
    // row's third pixel.
    std::uint32_t* row = dst + static_cast<std::ptrdiff_t>(y - area.top) * stride - area.left;
    for (int x = part.left; x < part.right; ++x) {
      if (picture.alpha(x - ox, y - oy) >= 128) row[x] = picture.pixel(x - ox, y - oy);
    }
  }
}

// The run time lends its surfaces read-only; the device context holds the one that is drawn on.
Surface* surfaceOf(HDC dc) {
  auto* context = sys().handles().get<DeviceContext>(dc, ObjectKind::DeviceContext);
  return context ? context->surface : nullptr;
}

}  // namespace

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Boxes that do not meet give an inverted rectangle, not a zeroed one: 0 to 10 and 20 to 30 give
// left 20, right 10. Test the result with isEmpty before using its size.
RECT intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void composeForm(const Form& form, const RECT& area, std::uint32_t* dst, int stride, ControlsDrawn drawn) {
  if (isEmpty(area)) return;
  form.surface().read(area, dst, stride);
  const bool natives = drawn == ControlsDrawn::All;
  for (const Control* control : form.Controls()) {
    if (!control->Visible()) continue;
    const RECT r = control->pixelRect();
    if (const auto* box = dynamic_cast<const PictureBox*>(control)) {
      const RECT part = intersect(r, area);
      if (isEmpty(part)) continue;
      // Read in the box's own pixels, written in the area's: a box at left 20 under an area from
      // 25 is read from column 5 into column 0.
      box->surface().read({part.left - r.left, part.top - r.top, part.right - r.left, part.bottom - r.top},
                          dst + static_cast<std::ptrdiff_t>(part.top - area.top) * stride + (part.left - area.left),
                          stride);
    } else if (const auto* line = dynamic_cast<const Line*>(control)) {
      fill(line->strokeRect(), area, line->pixelColour(), dst, stride);
    } else if (const auto* image = dynamic_cast<const Image*>(control); image && natives) {
      if (image->GetPicture()) draw(*image->GetPicture(), r.left, r.top, area, dst, stride);
    } else if (dynamic_cast<const CommandButton*>(control) && natives) {
      // A plain raised face: a dark frame around a light one.
      fill(r, area, 0x404040, dst, stride);
      fill({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, area, 0xe0e0e0, dst, stride);
    }
  }
}

Region takeDamage(const Form& form) {
  std::vector<RECT> boxes;
  // Most surfaces drew nothing since the last frame.
  Surface* surface = surfaceOf(form.hDC());
  if (surface && surface->damaged()) {
    for (const pixman_box32_t& b : surface->takeDamage().boxes()) boxes.push_back({b.x1, b.y1, b.x2, b.y2});
  }
  for (const Control* control : form.Controls()) {
    const auto* box = dynamic_cast<const PictureBox*>(control);
    surface = box ? surfaceOf(box->hDC()) : nullptr;
    if (!surface || !surface->damaged()) continue;
    // Taken before the visibility test, so drawing done on a hidden box is dropped here, not kept
    // for when it shows.
    const Region changed = surface->takeDamage();
    if (!box->Visible() || changed.empty()) continue;
    const RECT r = box->pixelRect();
    for (const pixman_box32_t& c : changed.boxes()) {
      // From box to form pixels, cut to the box's place: columns 0 to 10 of a box at left 30
      // become 30 to 40.
      const RECT moved = intersect({c.x1 + r.left, c.y1 + r.top, c.x2 + r.left, c.y2 + r.top}, r);
      if (!isEmpty(moved)) boxes.push_back(moved);
    }
  }
  return boxes.empty() ? Region() : Region(boxes);
}

}  // namespace platform
