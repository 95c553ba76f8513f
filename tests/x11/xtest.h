// A small X client for tests on a real X server: finds windows, reads their
// properties, shapes and stacking, reads the root's pixels, and presses keys
// and buttons through the XTEST extension. Reusable by every X scenario.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rgn/platform/headless/screen_image.h"

namespace xtest {

using namespace std::chrono_literals;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
std::string toString(const std::vector<Rect>& rects);

// The same set of pixels as y-x banded, disjoint rectangles, so that two
// lists compare equal exactly when they cover the same pixels.
std::vector<Rect> normalised(const std::vector<Rect>& rects);
std::vector<Rect> scaled(const std::vector<Rect>& rects, int factor);

using Image = platform::headless::ScreenImage;
using platform::headless::writePng;

// Polls cond until it holds or the time is up; true when it held. The waits
// here are generous: they cost nothing when what they wait for comes at
// once, and a busy machine may be slow.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 20s);

// Judges the X server's times of a timer's ticks against its beat, the due
// times base + interval * i that the timer keeps: empty when they keep it,
// else what is wrong, with each tick's lateness. A busy machine delays
// ticks, by a few ms or by more than an interval, but does not move the
// beat: the earliest ticks at the start and at the end of a run stay on
// it, and the median interval is the interval. A tick that fell a whole interval behind starts
// a fresh beat, as the timer does; restarts are the ticks at which the test
// itself made the timer start afresh.
std::string beatFault(const std::vector<std::uint32_t>& serverTimes, int intervalMs,
                      const std::set<std::size_t>& restarts = {});

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

class Display {
 public:
  // Throws std::runtime_error when the display cannot be opened.
  explicit Display(const char* name = nullptr);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  xcb_connection_t* connection() const { return connection_; }
  xcb_window_t root() const { return screen_->root; }
  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }
  xcb_atom_t atom(const std::string& name);
  std::string atomName(xcb_atom_t atom);
  // A round trip: everything sent before has been handled by the server.
  void sync();

  // Properties.
  std::vector<std::uint32_t> cardinals(xcb_window_t window, const std::string& property);
  std::vector<std::string> atoms(xcb_window_t window, const std::string& property);
  std::string text(xcb_window_t window, const std::string& property);
  std::string title(xcb_window_t window);
  std::optional<std::uint32_t> pid(xcb_window_t window);

  // The windows the window manager manages (_NET_CLIENT_LIST).
  std::vector<xcb_window_t> clients();
  // The managed window of the process with that title; 0 when it has not appeared in time.
  xcb_window_t findWindow(std::uint32_t pid, const std::string& title, std::chrono::milliseconds timeout = 20s);
  bool viewable(xcb_window_t window);
  std::vector<xcb_window_t> children(xcb_window_t window);  // bottom first
  Rect geometry(xcb_window_t window);                       // in root coordinates
  // The bounding or input shape, in root coordinates: what of it lies inside the window.
  std::vector<Rect> boundingShape(xcb_window_t window);
  std::vector<Rect> inputShape(xcb_window_t window);
  // The window that takes window's presses: the input-only one that its _KAKEMATO_PRESSES names
  // (where a compositor draws the canvas), or window itself.
  xcb_window_t pressWindow(xcb_window_t window);
  // Where a press on window reaches the game, in root coordinates: its press window's input shape.
  std::vector<Rect> pressShape(xcb_window_t window) { return inputShape(pressWindow(window)); }
  // A shape (XCB_SHAPE_SK_BOUNDING or _INPUT) as the server keeps it, in the window's own
  // coordinates, outside the window too: the window's rectangle when it has none.
  std::vector<Rect> keptShape(xcb_window_t window, std::uint8_t kind);
  // The window's place among the root's children, bottom first (its frame's, when managed).
  int stackingIndex(xcb_window_t window);
  xcb_window_t activeWindow();
  xcb_window_t inputFocus();

  // Pixels of the screen as shown.
  Image grab(const Rect& area);
  Image grabScreen() { return grab({0, 0, width(), height()}); }
  std::uint32_t pixel(int x, int y) { return grab({x, y, 1, 1}).pixels.at(0); }
  // Whether a canvas takes a visual with alpha here: the server has one and a compositor runs.
  bool offersAlpha();
  int depth(xcb_window_t window);
  // Has the server draw the window into a pixmap of its own from now on, as
  // compositors have it, and put it on the screen itself.
  void redirect(xcb_window_t window);
  // Every child of the root gets a pixmap of its own, as under a compositing manager; the X server
  // still draws them. Until this connection closes.
  void redirectAll();
  // A 32-bit window's pixels, 0xAARRGGBB, in its own coordinates, from the
  // pixmap of it or of the nearest ancestor that has one: what a compositor
  // is given, outside the shape too, not what the screen shows. Empty when
  // there is no such pixmap.
  Image windowPixels(xcb_window_t window, const Rect& area);

  // Real input, through XTEST.
  void moveTo(int x, int y);
  void press(int x, int y, int button = 1);  // press and release
  void key(std::uint32_t keysym);            // press and release

  // Windows of the test's own: an ordinary, managed window that reports
  // presses; prepare runs before it is mapped, to set its properties.
  xcb_window_t createWindow(const Rect& where, std::uint32_t colour, const std::string& title,
                            const std::function<void(xcb_window_t)>& prepare = {});
  void setCardinals(xcb_window_t window, const std::string& property, const std::vector<std::uint32_t>& values,
                    const std::string& type = "CARDINAL");
  void setAtoms(xcb_window_t window, const std::string& property, const std::vector<std::string>& names);
  // Asks the window manager to close the window, as its close box does.
  void closeWindow(xcb_window_t window);
  void destroyWindow(xcb_window_t window);
  void selectShapeEvents(xcb_window_t window);
  // Takes the bounding shape off a window, of any client.
  void unshape(xcb_window_t window);
  int shapeEventType() const { return shapeEventBase_; }
  // The next event that matches, dropping others; nullptr when the time is up.
  Event waitEvent(const std::function<bool(const xcb_generic_event_t&)>& matches,
                  std::chrono::milliseconds timeout = 20s);

 private:
  std::vector<Rect> shape(xcb_window_t window, std::uint8_t kind);
  std::vector<std::uint8_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int& format);

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
  int shapeEventBase_ = 0;
};

}  // namespace xtest
