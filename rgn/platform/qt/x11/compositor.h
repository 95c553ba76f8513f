// Whether a compositing manager draws the windows now. One that runs holds the
// selection _NET_WM_CM_S0, heard of as it changes hands, and draws the windows
// it redirected into pixmaps of its own: a window of the root's own visual has
// such a pixmap only then. Until it has redirected the windows, or once it no
// longer does, the X server draws them itself and ignores their alpha.
#pragma once

#include <cstdint>

#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

class Compositor {
 public:
  // xwayland: the Wayland compositor draws every window.
  Compositor(Connection& connection, bool xwayland);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  bool draws() const { return draws_; }
  // Whether, at the last look, one owned the selection but did not yet draw the windows.
  bool halfway() const { return owned_ && !draws_; }
  // Looks whether a compositor draws the windows now: true when that changed.
  bool look();
  // Whether an event the X server sent says the selection changed hands.
  bool changedHands(const void* event) const;

 private:
  bool redirected();

  Connection& connection_;
  bool xwayland_;
  std::uint32_t selection_;
  std::uint8_t selectionNotify_ = 0;  // the event XFixes sends, 0 without XFixes and Composite
  std::uint32_t probe_ = 0;           // a window of the root's visual, shown beyond the screen's corner
  bool draws_;
  bool owned_ = false;
};

}  // namespace platform::qt::x11
