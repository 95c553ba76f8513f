// The bench's own X client on a server: it watches the programs' windows
// (shape, configure, map and damage events), reads the screen, and presses,
// types and moves the pointer for them through XTEST.
#pragma once

#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/desktop/deskbench.h"

namespace deskbench {

struct Win {
  bool topLevel = false;
  bool overrideRedirect = false;
  bool mapped = false;
  // The desktop's: a window manager's frame (or a part of one) that a program's window was put
  // into, or a window of a client that ran before us (the window manager, a compositor).
  bool frame = false;
  xcb_window_t parent = 0;
  std::string title;
};

class Observer {
 public:
  // rawDamage: an event for every rectangle drawn, as this bench took drawing at first.
  Observer(const std::string& display, bool rawDamage);
  ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }
  std::map<xcb_window_t, Win>& windows() { return windows_; }
  void sync();

  // Called for every event that shows a change of a program window, with the time it came.
  std::function<void(Clock::time_point)> onChange;
  // empty: the shape shows no pixel, as the parked shot line's does (none, or one above and left of the window).
  std::function<void(xcb_window_t, std::uint32_t serverTime, bool bounding, bool empty)> onShape;
  std::function<void(xcb_window_t)> onMap, onUnmap;
  // Drawing on the root window: of programs that draw there (xpenguins), while watchRoot is on.
  std::function<void()> onRootDamage;

  // Handles events until cond holds or the time is up; true when it held. idle runs every
  // idleEvery meanwhile.
  bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                 const std::function<void()>& idle = {}, std::chrono::milliseconds idleEvery = 50ms);

  std::string title(xcb_window_t w);
  struct Rect {
    int x, y, w, h;
  };
  std::optional<Rect> geometry(xcb_window_t w);
  // The input shape is set (differs from the plain window): the sprites a press can reach show.
  bool shapesSet(xcb_window_t w);
  // A window's bounding shape, in its own coordinates.
  std::vector<xcb_rectangle_t> bounding(xcb_window_t w);
  // Moves a window to `at` and gives it that bounding shape.
  void reshape(xcb_window_t w, Rect at, const std::vector<xcb_rectangle_t>& bounding);
  // The input-only window that takes a canvas's presses where a compositor draws, or the canvas.
  xcb_window_t pressWindow(xcb_window_t canvas);
  // The screen's pixels (0xRRGGBB), row by row.
  std::vector<std::uint32_t> grab(int x, int y, int w, int h);

  void motion(int x, int y);
  void press(int x, int y);
  // Return into that window: the focus is put there first.
  void enterInto(xcb_window_t w);
  void warp(int x, int y);
  void forget() { windows_.clear(); }
  // Programs that draw on the root window itself (xpenguins) are seen through its damage.
  void watchRoot(bool on);

 private:
  std::uint8_t keycodeOf(std::uint32_t keysym);
  std::uint8_t damageLevel() const;
  void track(xcb_window_t w, xcb_window_t parent, bool topLevel, bool overrideRedirect);
  void reparented(const xcb_reparent_notify_event_t& r);
  void changed(xcb_window_t w, Clock::time_point at);
  void handle(const xcb_generic_event_t& e, Clock::time_point at);
  void shaped(const xcb_shape_notify_event_t& s, Clock::time_point at);
  void damaged(const xcb_damage_notify_event_t& d, Clock::time_point at);
  void mapped(xcb_window_t w, Clock::time_point at);
  void unmapped(xcb_window_t w, Clock::time_point at);

  const bool rawDamage_;
  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  xcb_window_t root_;
  xcb_atom_t pressesAtom_ = XCB_ATOM_NONE;
  int shapeBase_ = 0, damageBase_ = 0;
  std::uint8_t returnKey_ = 36;
  std::map<xcb_window_t, Win> windows_;
  xcb_damage_damage_t rootDamage_ = 0;
  std::vector<xcb_window_t> desktopClients_;  // the resource-id bases of windows that were there before us
};

}  // namespace deskbench
