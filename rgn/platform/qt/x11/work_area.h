// The desktop's work area, as the window manager and the panels publish it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rgn/platform/gdi/wintypes.h"
#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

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
  explicit WorkArea(Connection& connection);

  // primary: the primary monitor in the root's pixels. A few round trips.
  RECT read(const RECT& primary, int monitors);
  // True when a change of property on window is one that the work area comes from.
  bool affects(std::uint32_t window, std::uint32_t property) const;

 private:
  // The root's news, in one round trip; the clients on the desktop.
  std::vector<std::uint32_t> readRoot(Desk& desk);
  // The panels' struts, in one more; the panels are watched from then on.
  void readPanels(Desk& desk, const std::vector<std::uint32_t>& clients);

  Connection& connection_;
  std::uint32_t workArea_, clientList_, currentDesktop_, strut_, strutPartial_;
  std::uint32_t perMonitor_ = 0;               // _GTK_WORKAREAS_D<n> of the desktop last read
  std::unordered_set<std::uint32_t> watched_;  // panels whose struts we hear of
};

}  // namespace platform::qt::x11
