// Everything the back end says to the X server itself rather than through
// Qt: window shapes and the window manager hints Qt has no words for.
#pragma once

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rgn/platform/gdi/region.h"

namespace platform::qt::x11 {

// Qt's own connection, or nullptr when Qt does not run on X.
xcb_connection_t* connection();

// Pixels of a visual with alpha, premultiplied as compositors take them: the
// width x height pixels at (left, top), rows packed, keep their colour, opaque,
// inside the y-x banded rectangles and become fully transparent elsewhere.
void keepOpaque(std::uint32_t* pixels, int left, int top, int width, int height,
                const std::vector<xcb_rectangle_t>& opaque);

// The one conversion of our regions into what X takes: each rectangle moved
// by (dx, dy) and scaled to device pixels, clamped to X's 16-bit coordinates.
std::vector<xcb_rectangle_t> rectangles(const Region& region, int dx, int dy, double scale);

class Hints {
 public:
  explicit Hints(xcb_connection_t* connection);

  // Whether the server is Xwayland: a Wayland compositor, not an X window
  // manager, then places and stacks the windows.
  bool xwayland() const { return xwayland_; }
  // Whether windows are drawn by a compositor (Xwayland's, or a compositing manager's when the
  // program started): only then do pixels outside a shape need to be transparent. On a server
  // without one, a window with alpha costs the server a composite of it at every change.
  bool compositing() const { return compositing_; }

  // The visible and the clickable area both become rects, in window pixels.
  void setShape(xcb_window_t window, const std::vector<xcb_rectangle_t>& rects) const;
  // The visible area changes by rects (y-x banded, in window pixels) as op says.
  void changeBoundingShape(xcb_window_t window, xcb_shape_op_t op, const std::vector<xcb_rectangle_t>& rects) const;
  // The clickable area becomes the visible one, copied by the server.
  void inputFromBounding(xcb_window_t window) const;
  // Back to the plain rectangle of the window, for both.
  void clearShape(xcb_window_t window) const;
  enum class Role { Canvas, Form };
  // Called before each map: no taskbar or pager entry, on every desktop from
  // the first map. A canvas is on every desktop by number too, and asks
  // compositors for no shadow and full opacity; a form lets the window
  // manager put it on the current desktop. Qt adds its own states to these
  // when it maps the window.
  void prepareForMap(xcb_window_t window, Role role) const;
  // Leaves WM_TAKE_FOCUS out of the window's protocols: with no input hint
  // either, the window manager never gives it the focus, not even by Alt+Tab.
  void refuseFocus(xcb_window_t window) const;
  // A window of a visual with alpha shows nothing where nothing is drawn:
  // compositors that draw windows whole, shape or not, show what lies below.
  void clearWhereUndrawn(xcb_window_t window) const;
  void flush() const;

  // Whether an EWMH window manager runs now.
  bool windowManager() const;
  // Asks the window manager to put window just above sibling, as a pager
  // does: a plain raise makes some (icewm) flag the window as demanding attention.
  void restackAbove(xcb_window_t window, xcb_window_t sibling) const;
  // The root's children, bottom first, with whether each is shown and override-redirect.
  struct TopLevel {
    xcb_window_t window;
    bool viewable;
    bool overrideRedirect;
  };
  std::vector<TopLevel> topLevels() const;
  // The window hears of being covered (VisibilityNotify), on top of what it hears now.
  void watchVisibility(xcb_window_t window) const;
  xcb_window_t inputFocus() const;
  // Gives the keyboard back to window when it went to nowhere (the root,
  // none) and window still shows: without a window manager nobody else does.
  void restoreFocus(xcb_window_t window) const;

 private:
  xcb_atom_t atom(const char* name) const;

  xcb_connection_t* connection_;
  xcb_atom_t netWmState_;
  xcb_atom_t skipTaskbar_;
  xcb_atom_t skipPager_;
  xcb_atom_t netWmDesktop_;
  xcb_atom_t sticky_;
  xcb_atom_t comptonShadow_;
  xcb_atom_t opacity_;
  xcb_atom_t frameExtents_;
  xcb_atom_t supportingWmCheck_;
  xcb_atom_t restackWindow_;
  xcb_atom_t wmProtocols_;
  xcb_atom_t wmTakeFocus_;
  bool xwayland_;
  bool compositing_;
};

// What the desktop says about its work area, in the root's pixels.
struct Desk {
  int rootWidth = 0, rootHeight = 0;
  RECT primary{0, 0, 0, 0};
  int monitors = 1;
  std::optional<std::vector<RECT>> perMonitor;  // _GTK_WORKAREAS_D<n> of the current desktop
  std::optional<RECT> shared;                   // _NET_WORKAREA of the current desktop
  // Each panel's _NET_WM_STRUT_PARTIAL, or its _NET_WM_STRUT widened to the whole root.
  std::vector<std::vector<std::uint32_t>> struts;
};

// The primary monitor's own work area: the desktop's rectangle for it where
// it publishes one per monitor; its one rectangle for the whole desktop only
// when there is one monitor; else the primary less the panels that stand on it.
RECT primaryWorkArea(const Desk& desk);

// Reads the primary's work area from the X server, and tells which events may change it.
class WorkArea {
 public:
  explicit WorkArea(xcb_connection_t* connection);

  // primary: the primary monitor in the root's pixels. A few round trips.
  RECT read(const RECT& primary, int monitors);
  // True for a change of a property that the work area comes from.
  bool affects(const xcb_generic_event_t& event) const;

 private:
  xcb_atom_t atom(const char* name) const;
  std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property) const;

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t workArea_, clientList_, currentDesktop_, strut_, strutPartial_;
  xcb_atom_t perMonitor_ = XCB_ATOM_NONE;  // _GTK_WORKAREAS_D<n> of the desktop last read
  int perMonitorDesktop_ = -1;
  std::unordered_set<xcb_window_t> watched_;  // panels whose struts we hear of
};

// A window's pixels kept by the X server as the window's background: the
// server itself fills whatever part comes into view (a shape that grows, a
// window above that goes away) with no expose event and no repaint by us.
class Backdrop {
 public:
  // nullptr when the window's visual does not take our 0xRRGGBB pixels as
  // they are (in the low 24 bits, with 8 bits of alpha above them or none).
  // The window stops asking for expose events.
  static std::unique_ptr<Backdrop> make(xcb_connection_t* connection, xcb_window_t window);
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  xcb_window_t window() const { return window_; }
  // Whether the top byte of each pixel is its alpha, which the window's visual keeps.
  bool alpha() const { return depth_ == 32; }
  // The background grows to at least width x height, keeping the pixels put
  // before; true when it was made anew, so that all of its pixels are yet to be put.
  bool reserve(int width, int height);
  // The most pixels one put() may take.
  std::size_t maxPixels() const { return maxPixels_; }
  // Writes width x height pixels, rows packed, at (x, y) of the background.
  void put(int x, int y, int width, int height, const std::uint32_t* pixels);
  // The window shows its background there again.
  void show(int x, int y, int width, int height) const;

 private:
  Backdrop(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, bool swap);

  xcb_connection_t* connection_;
  xcb_window_t window_;
  std::uint8_t depth_;
  bool swap_;  // the server wants the other byte order
  std::uint32_t pixmap_ = 0;
  std::uint32_t gc_ = 0;
  int width_ = 0, height_ = 0;
  std::size_t maxPixels_;
  std::vector<std::uint32_t> swapped_;
};

}  // namespace platform::qt::x11
