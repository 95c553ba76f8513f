// What the back end tells the window manager, and asks of it, beyond what Qt
// has words for: taskbar, desktops, shadows, focus and stacking.
#pragma once

#include <cstdint>

#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

class Hints {
 public:
  explicit Hints(Connection& connection);

  // Whether the server is Xwayland: a Wayland compositor, not an X window
  // manager, then places and stacks the windows.
  bool xwayland() const { return xwayland_; }
  // Whether windows are drawn by a compositor (Xwayland's, or a compositing manager's when the
  // program started): only then do pixels outside a shape need to be transparent. On a server
  // without one, a window with alpha costs the server a composite of it at every change.
  bool compositing() const { return compositing_; }

  enum class Role { Canvas, Form };
  // Called before each map: no taskbar or pager entry, on every desktop from
  // the first map. A canvas is on every desktop by number too, and asks
  // compositors for no shadow and full opacity; a form lets the window
  // manager put it on the current desktop. Qt adds its own states to these
  // when it maps the window.
  void prepareForMap(std::uint32_t window, Role role) const;
  // Leaves WM_TAKE_FOCUS out of the window's protocols: with no input hint
  // either, the window manager never gives it the focus, not even by Alt+Tab.
  void refuseFocus(std::uint32_t window) const;
  // A window of a visual with alpha shows nothing where nothing is drawn:
  // compositors that draw windows whole, shape or not, show what lies below.
  void clearWhereUndrawn(std::uint32_t window) const;

  // Whether an EWMH window manager runs: asked of the server once, then kept up to date by
  // what the root and the window manager's check window say (heard, destroyed), never asked per use.
  bool windowManager() const { return windowManager_; }
  // A property of window changed, or window went: true when whether a window manager runs changed.
  bool heard(std::uint32_t window, std::uint32_t atom);
  bool destroyed(std::uint32_t window);
  // Whether the window manager that runs leaves a window it does not manage where we stack it,
  // between the windows it manages, and lets our boxes stand above it: known of openbox, fluxbox
  // and xfwm4. mutter and metacity put their frames back together under such a window; under
  // icewm the canvases end at the bottom after a box, under kwin a press on them opens no menu.
  bool leavesUnmanagedBetween() const { return leavesUnmanagedBetween_; }
  // Asks the window manager to put window just above sibling, as a pager
  // does: a plain raise makes some (icewm) flag the window as demanding attention.
  void restackAbove(std::uint32_t window, std::uint32_t sibling) const;
  // The window hears of being covered (VisibilityNotify), on top of what it hears now.
  void watchVisibility(std::uint32_t window) const;
  std::uint32_t inputFocus() const;
  // Gives the keyboard back to window when it went to nowhere (the root,
  // none) and window still shows: without a window manager nobody else does.
  void restoreFocus(std::uint32_t window) const;

 private:
  void avoidShadow(std::uint32_t window) const;
  // Looks at the root's check window and its own property, which must name itself; listens for its end.
  bool readWindowManager();

  Connection& connection_;
  std::uint32_t netWmState_;
  std::uint32_t skipTaskbar_;
  std::uint32_t skipPager_;
  std::uint32_t netWmDesktop_;
  std::uint32_t sticky_;
  std::uint32_t comptonShadow_;
  std::uint32_t opacity_;
  std::uint32_t frameExtents_;
  std::uint32_t supportingWmCheck_;
  std::uint32_t restackWindow_;
  std::uint32_t wmProtocols_;
  std::uint32_t wmTakeFocus_;
  bool xwayland_;
  bool compositing_;
  std::uint32_t checkWindow_ = 0;  // the window manager's, heard of until it is destroyed
  bool leavesUnmanagedBetween_ = false;
  bool windowManager_;
};

}  // namespace platform::qt::x11
