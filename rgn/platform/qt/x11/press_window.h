// Where a compositor draws a canvas, each change of the canvas's input shape
// costs the compositor a redraw of the whole window: mutter draws a window's
// actor again at every change of either of its shapes, and a canvas spans its
// strip. A press window takes the canvas's presses in its place: an input-only
// window of ours, which no compositor draws, as large as the canvas, with the
// input shape the canvas would have, kept just above the root's window that
// holds the canvas (the canvas itself, or a window manager's frame). The canvas
// itself then takes no presses.
#pragma once

#include <cstdint>
#include <functional>

#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

class PressWindow {
 public:
  // A press in it: at (x, y) of its device pixels, with X's button and modifier state.
  using Pressed = std::function<void(int x, int y, int button, unsigned state)>;
  // Made unmapped, over canvas (a window of ours); the canvas names it by _KAKEMATO_PRESSES.
  PressWindow(Connection& connection, std::uint32_t canvas, Pressed pressed);
  ~PressWindow();
  PressWindow(const PressWindow&) = delete;
  PressWindow& operator=(const PressWindow&) = delete;

  std::uint32_t window() const { return window_; }
  std::uint32_t canvas() const { return canvas_; }
  // Stands where the canvas stands now, width x height device pixels: a round trip, asked as the canvas moves.
  void follow(int width, int height);
  void show(bool shown);

  // Every event the X server sends: presses go to their press window, and a press window that another
  // window may now stand between it and its canvas goes back just above the canvas.
  static void heard(const void* event);

 private:
  void findHolder();
  void restack() const;
  // Each press window shown that another window no longer lets stand just above its canvas goes back
  // there. A round trip, asked as the root's children move in the stack.
  static void restackWhereDisplaced();

  Connection& connection_;
  std::uint32_t canvas_;
  std::uint32_t window_;
  std::uint32_t holder_;   // the root's window that holds the canvas
  std::uint32_t presses_;  // the atom that names this window on the canvas
  Pressed pressed_;
  bool shown_ = false;
  int x_ = 0, y_ = 0, width_ = 1, height_ = 1;
};

}  // namespace platform::qt::x11
