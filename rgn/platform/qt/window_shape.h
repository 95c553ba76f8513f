// The one place a native window's shape is sent, for canvases and forms
// alike: on X its bounding shape, with the input shape copied from it by the
// server; off X, Qt's mask of the window. With it, the shape that the alpha of
// a canvas's pixels follows. Where a compositor draws a canvas of pixels with
// alpha, the alpha shows the shape, and the input shape alone follows it: a
// new bounding shape is a request of its own, which a compositor may draw
// before or after the pixels of the same frame, and the window manager copies
// it onto its frame when it comes to it.
#pragma once

#include <QRegion>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"
#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/shape.h"

namespace platform::qt {

class WindowShape {
 public:
  // x: nullptr off X, where mask gives the window Qt's mask (nullptr: none).
  WindowShape(x11::Connection* x, std::function<void(const QRegion*)> mask);

  // Whether the pixels' alpha shows the shapes sent from now on: then the bounding shape is the
  // window's rectangle.
  void showByAlpha(bool byAlpha) { byAlpha_ = byAlpha; }
  // Whether window, at scale, still has what was last sent, shown as it is to be.
  bool current(WId window, double scale, std::uint32_t presses = 0) const {
    return window_ == window && scale_ == scale && sentByAlpha_ == byAlpha_ && presses_ == presses;
  }
  // The window's shape becomes shape (nullptr: its whole rectangle), moved by
  // (dx, dy) and scaled to device pixels. A shape the window has is not sent again.
  // presses: where the alpha shows the shape, the window that takes the presses in the
  // window's place (x11::PressWindow), whose input shape this is; the window then takes none.
  void send(WId window, const Region* shape, int dx, int dy, double scale, std::uint32_t presses = 0);

  // The alpha of the pixels follows shape (in the caller's pixels, the window's
  // corner at (left, top)): returns where it changed, whose pixels go again.
  Region followAlpha(const Region& shape, int left, int top, double scale);
  // Where the alpha is opaque, in the caller's device pixels, as x11::keepOpaque takes it.
  const std::vector<RECT>& opaque() const { return opaqueRects_; }

 private:
  // known: the server has the shape last sent, where it was sent, shown as it is to be.
  void sendToX(std::uint32_t window, const Region& shape, bool known, int dx, int dy, double scale,
               std::uint32_t presses) const;
  // Only the change from the shape the server has, when that is smaller; false when it is not.
  bool sendDifference(std::uint32_t window, x11::Shapes::Kind kind, const Region& shape, std::size_t whole, int dx,
                      int dy, double scale) const;
  void clear(WId window);

  std::optional<x11::Shapes> x_;
  std::function<void(const QRegion*)> mask_;
  WId window_ = 0;
  double scale_ = 0;
  bool shaped_ = false;  // whether window_ has a shape of ours
  bool byAlpha_ = false;
  bool sentByAlpha_ = false;                // how that shape shows
  std::uint32_t presses_ = 0;               // the window that took its presses
  Region sent_;                             // that shape, in the caller's pixels
  std::pair<int, int> corner_{0, 0};        // what moved it into the window's pixels
  Region opaque_;                           // the shape the alpha follows, in the caller's pixels
  std::pair<int, int> opaqueCorner_{0, 0};  // where the window's corner stood for it
  std::vector<RECT> opaqueRects_;
};

}  // namespace platform::qt
