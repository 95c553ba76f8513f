/*
 * Implements the region, brush, painting and window calls on top of the current Services. Handles
 * are looked up in its table together with the kind expected, and a call whose target or source
 * does not resolve returns its failure value before it changes anything. Regions and brushes
 * created here stay in the table until they are removed. Moving, sizing, showing and hiding a
 * window are requests to the WindowHost, while its shape and topmost state are set on the window
 * directly.
 */
#include "rgn/platform/gdi/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "rgn/platform/gdi/context.h"
#include "rgn/platform/gdi/objects.h"
#include "rgn/platform/gdi/window.h"

using platform::BrushObject;
using platform::DeviceContext;
using platform::ObjectKind;
using platform::RegionObject;

namespace {

constexpr DWORD kHeaderSize = sizeof(RGNDATAHEADER);

RegionObject* region(HRGN h) {
  return platform::Services::current().handles().get<RegionObject>(h, ObjectKind::Region);
}
DeviceContext* context(HDC h) {
  return platform::Services::current().handles().get<DeviceContext>(h, ObjectKind::DeviceContext);
}

// The table holds a WindowObject that points to the window, so this takes one step more than the
// other lookups.
platform::Window* window(HWND h) {
  auto* object = platform::Services::current().handles().get<platform::WindowObject>(h, ObjectKind::Window);
  return object ? object->window : nullptr;
}

// A null transform counts as the identity; the comparison is exact, with no tolerance.
bool isIdentity(const XFORM* x) {
  return !x ||
         (x->eM11 == 1.0F && x->eM12 == 0.0F && x->eM21 == 0.0F && x->eM22 == 1.0F && x->eDx == 0.0F && x->eDy == 0.0F);
}

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data) {
  // Anything that is not region data is refused, a block of zeros above all.
  if (!data || count < kHeaderSize || !isIdentity(xform)) return 0;
  RGNDATAHEADER header;
  // Copied out, so the caller's block need not be aligned for the header type.
  std::memcpy(&header, data, kHeaderSize);
  if (header.dwSize != kHeaderSize || header.iType != RDH_RECTANGLES) return 0;
  // Dividing the bytes left avoids the overflow that multiplying a huge nCount could cause. With
  // 16-byte rectangles, 40 bytes after the header hold two, so an nCount of 3 is refused.
  if (header.nCount > (count - kHeaderSize) / sizeof(RECT)) return 0;
  const std::span<const std::byte> rects(reinterpret_cast<const std::byte*>(data) + kHeaderSize,
                                         header.nCount * sizeof(RECT));
  return platform::Services::current().handles().add(ObjectKind::Region, std::make_unique<RegionObject>(rects));
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  RegionObject* d = region(destination);
  RegionObject* a = region(source1);
  // RGN_COPY has no use for source2, so a stands in for it and the null test below passes whatever
  // the caller gave.
  RegionObject* b = mode == RGN_COPY ? a : region(source2);
  if (!d || !a || !b || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  d->region.combine(a->region, b->region, mode);
  return d->region.complexity();
}

int OffsetRgn(HRGN h, int dx, int dy) {
  RegionObject* r = region(h);
  if (!r) return ERROR;
  r->region.offset(dx, dy);
  return r->region.complexity();
}

int GetRgnBox(HRGN h, RECT* box) {
  RegionObject* r = region(h);
  if (!r || !box) return ERROR;
  *box = r->region.bounds();
  return r->region.complexity();
}

// Only regions and brushes can be deleted here. A stale handle has the kind Count and falls to the
// default, and the region lookup cannot be null in its case because kindOf has just found it.
BOOL DeleteObject(HGDIOBJ object) {
  auto& handles = platform::Services::current().handles();
  switch (handles.kindOf(object)) {
    case ObjectKind::Region:
      // A window's shape belongs to the window.
      if (region(object)->ownedByWindow) return FALSE;
      return handles.remove(object, ObjectKind::Region) ? TRUE : FALSE;
    case ObjectKind::Brush: return handles.remove(object, ObjectKind::Brush) ? TRUE : FALSE;
    default: return FALSE;
  }
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush || brush->lbStyle != BS_SOLID) return 0;
  // The top byte of the colour is dropped: 0xff0000ff is stored as 0x000000ff.
  return platform::Services::current().handles().add(ObjectKind::Brush,
                                                     std::make_unique<BrushObject>(brush->lbColor & 0x00ffffff));
}

BOOL FillRgn(HDC dc, HRGN h, HBRUSH brush) {
  DeviceContext* c = context(dc);
  RegionObject* r = region(h);
  auto* b = platform::Services::current().handles().get<BrushObject>(brush, ObjectKind::Brush);
  if (!c || !r || !b) return FALSE;
  c->surface->fill(r->region, platform::toPixel(b->colour), c->clipOrNull());
  return TRUE;
}

int SelectClipRgn(HDC dc, HRGN h) {
  DeviceContext* c = context(dc);
  if (!c) return ERROR;
  // A zero handle removes the clip, while a nonzero one that is not a region is an error and
  // leaves the old clip in place.
  if (h == 0) {
    c->clip.reset();
    return SIMPLEREGION;
  }
  RegionObject* r = region(h);
  if (!r) return ERROR;
  // The context keeps a copy: the caller may delete its region at once.
  c->clip = r->region;
  return c->clip->complexity();
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  DeviceContext* d = context(destination);
  DeviceContext* s = context(source);
  if (!d || !s || rop != SRCCOPY) return FALSE;
  // An empty or negative size succeeds and draws nothing, but only once the handles and the raster
  // operation have passed.
  if (width <= 0 || height <= 0) return TRUE;
  // Added in 64 bits and then clamped: a sourceX of 2147483000 with a width of 1000 would overflow
  // an int, and ends at 2147483647 instead.
  const RECT from{sourceX, sourceY, clampToInt(static_cast<long long>(sourceX) + width),
                  clampToInt(static_cast<long long>(sourceY) + height)};
  d->surface->copy(*s->surface, from, x, y, d->clipOrNull());
  return TRUE;
}

int SetWindowRgn(HWND h, HRGN shape, BOOL /*redraw*/) {
  platform::Window* w = window(h);
  if (!w) return 0;
  if (shape != 0) {
    RegionObject* r = region(shape);
    // A region that already shapes a window is accepted only if it is this window's own, so two
    // windows never share one shape. A zero shape skips these tests and goes straight to setShape.
    if (!r || (r->ownedByWindow && shape != w->shapeHandle())) return 0;
  }
  w->setShape(shape);
  return 1;
}

BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  platform::Window* w = window(h);
  if (!w) return FALSE;
  platform::WindowHost& host = platform::Services::current().host();
  // One request covers both move and size; the host reads the flags to see which part to leave
  // alone.
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) host.windowMoveRequested(*w, x, y, width, height, flags);
  // Only the three special values have an effect here; another window's handle as insertAfter
  // leaves the order unchanged.
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) {
      w->setTopmost(true);
    } else if (insertAfter == HWND_NOTOPMOST) {
      w->setTopmost(false);
    } else if (insertAfter == HWND_TOP) {
      w->setTopmost(w->topmost());
    }
  }
  if (flags & SWP_SHOWWINDOW) host.windowShowRequested(*w, true);
  // Handled after the show, so hiding has the last word when both flags are set.
  if (flags & SWP_HIDEWINDOW) host.windowShowRequested(*w, false);
  return TRUE;
}

// With the default metrics, SM_CYFULLSCREEN gives 738 - 19 = 719. An unknown index gives 0.
int GetSystemMetrics(int index) {
  const platform::ScreenMetrics m = platform::Services::current().metrics();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return m.width;
    case SM_CYSCREEN: return m.height;
    case SM_CYCAPTION: return m.captionHeight;
    // The work area less one caption, as the platform reports it.
    case SM_CYFULLSCREEN: return m.workAreaHeight - m.captionHeight;
    default: return 0;
  }
}
