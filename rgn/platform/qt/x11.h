// Everything the back end says to the X server itself rather than through
// Qt: window shapes and the window manager hints Qt has no words for.
#pragma once

#include <xcb/xcb.h>

#include <vector>

#include "rgn/platform/region.h"

namespace platform::qt::x11 {

// Qt's own connection, or nullptr when Qt does not run on X.
xcb_connection_t* connection();

// The one conversion of our regions into what X takes: each rectangle moved
// by (dx, dy) and scaled to device pixels, clamped to X's 16-bit coordinates.
std::vector<xcb_rectangle_t> rectangles(const Region& region, int dx, int dy, double scale);

class Hints {
 public:
  explicit Hints(xcb_connection_t* connection);

  // The visible and the clickable area both become rects, in window pixels.
  void setShape(xcb_window_t window, const std::vector<xcb_rectangle_t>& rects) const;
  // Back to the plain rectangle of the window, for both.
  void clearShape(xcb_window_t window) const;
  // Called before each map: no taskbar or pager entry, and on every desktop
  // when sticky. Qt adds its own states to these when it maps the window.
  void prepareForMap(xcb_window_t window, bool sticky) const;
  // Leaves WM_TAKE_FOCUS out of the window's protocols: with no input hint
  // either, the window manager never gives it the focus, not even by Alt+Tab.
  void refuseFocus(xcb_window_t window) const;
  void flush() const;

 private:
  xcb_atom_t atom(const char* name) const;

  xcb_connection_t* connection_;
  xcb_atom_t netWmState_;
  xcb_atom_t skipTaskbar_;
  xcb_atom_t skipPager_;
  xcb_atom_t netWmDesktop_;
  xcb_atom_t wmProtocols_;
  xcb_atom_t wmTakeFocus_;
};

}  // namespace platform::qt::x11
