// A window's pixels kept by the X server as the window's background: the
// server itself fills whatever part comes into view (a shape that grows, a
// window above that goes away) with no expose event and no repaint by us.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "rgn/platform/gdi/wintypes.h"
#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

// Pixels of a visual with alpha, premultiplied as compositors take them: the
// width x height pixels at (left, top), rows packed, keep their colour, opaque,
// inside the y-x banded rectangles and become fully transparent elsewhere.
void keepOpaque(std::uint32_t* pixels, int left, int top, int width, int height, const std::vector<RECT>& opaque);

class Backdrop {
 public:
  // nullptr when the window's visual does not take our 0xRRGGBB pixels as
  // they are (in the low 24 bits, with 8 bits of alpha above them or none).
  // The window stops asking for expose events.
  static std::unique_ptr<Backdrop> make(Connection& connection, std::uint32_t window);
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  std::uint32_t window() const { return window_; }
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
  Backdrop(Connection& connection, std::uint32_t window, std::uint8_t depth, bool swap);

  Connection& connection_;
  std::uint32_t window_;
  std::uint8_t depth_;
  bool swap_;  // the server wants the other byte order
  std::uint32_t pixmap_ = 0;
  std::uint32_t gc_ = 0;
  int width_ = 0, height_ = 0;
  std::size_t maxPixels_;
  std::vector<std::uint32_t> swapped_;
};

}  // namespace platform::qt::x11
