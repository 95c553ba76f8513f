// The floor: the least an X client can do to show the horse's gallop. It
// records the horse window's shapes of one run from the headless desktop at
// the X screen's size, then replays them on a 60 ms timer into one window that
// covers the gallop's strip, as its bounding shape, and does nothing else: the
// window's background is the silhouette, so no pixel is ever sent.
// With --arrows, a second window over the top strip shows, as its bounding
// shape set once, the targets with the 100 arrows of a run hanging: what the
// same gallop costs the server under them; with --targets, the three targets
// as a run begins. With --qt the shapes go from a Qt event loop's timer, on
// Qt's own connection: the least a Qt program showing them costs.
//
//   kakemato-floor [--arrows | --targets] [--qt]     (DISPLAY names the server)
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QTimer>

#include "game/Form1.h"
#include "game/Form3.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/headless/desktop.h"

namespace {

using Shape = std::vector<xcb_rectangle_t>;

// A region's boxes in screen pixels, cut to the screen.
Shape rectanglesOf(const platform::Region* region, int width, int height) {
  Shape shape;
  if (!region) return shape;
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(region->pixman(), &n);
  for (int i = 0; i < n; ++i) {
    const int x1 = std::max(boxes[i].x1, 0), y1 = std::max(boxes[i].y1, 0);
    const int x2 = std::min(boxes[i].x2, width), y2 = std::min(boxes[i].y2, height);
    if (x1 < x2 && y1 < y2) {
      shape.push_back({static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                       static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)});
    }
  }
  return shape;
}

// The horse window's shape at each tick of a run, in screen pixels, cut to the
// screen, from the first tick to the last before the horse leaves it. Without
// a window manager the work area is the whole screen, as the real program sees it.
std::vector<Shape> recordGallop(int width, int height) {
  platform::headless::Desktop desktop({width, height, height, 19, 15.0F});
  platform::System system(desktop);
  system.start<Form1>();
  Form1& game = system.form<Form1>();
  desktop.press(6, height - 40 + 6, platform::vbLeftButton);
  std::vector<Shape> ticks;
  const auto pixels = [&](int twips) { return platform::truncatedPixels(twips, desktop.metrics().twipsPerPixelX); };
  while (pixels(game.HorseX) + 3 <= width) {
    desktop.advance(60);
    Shape shape = rectanglesOf(game.window().shape(), width, height);
    ticks.push_back(std::move(shape));
  }
  return ticks;
}

// The target window's shape once a run has shot as many arrows, one whenever the last has landed.
Shape recordArrows(int width, int height, int arrows) {
  platform::headless::Desktop desktop({width, height, height, 19, 15.0F});
  platform::System system(desktop);
  system.start<Form1>();
  Form1& game = system.form<Form1>();
  desktop.press(6, height - 40 + 6, platform::vbLeftButton);
  for (int tick = 0; tick < 100000 && game.ArrowCount < arrows; ++tick) {
    desktop.advance(60);
    if (game.PlayState.empty()) game.Form_MouseDown(platform::vbLeftButton, 0, 0, 0);
  }
  return rectanglesOf(system.form<Form3>().window().shape(), width, height);
}

// The strip of rows a set of shapes touch, and the shapes moved into it.
std::pair<int, int> strip(std::vector<Shape>& shapes, int height) {
  int top = height, bottom = 0;
  for (const Shape& s : shapes) {
    for (const xcb_rectangle_t& r : s) {
      top = std::min<int>(top, r.y);
      bottom = std::max<int>(bottom, r.y + r.height);
    }
  }
  for (Shape& s : shapes) {
    for (xcb_rectangle_t& r : s) r.y = static_cast<std::int16_t>(r.y - top);
  }
  return {top, bottom};
}

xcb_window_t stripWindow(xcb_connection_t* c, const xcb_screen_t* screen, std::pair<int, int> rows, const char* title) {
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->black_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, static_cast<std::int16_t>(rows.first),
                    screen->width_in_pixels, static_cast<std::uint16_t>(rows.second - rows.first), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(std::strlen(title)), title);
  return w;
}

void setShape(xcb_connection_t* c, xcb_window_t w, const Shape& s) {
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, w, 0, 0,
                       static_cast<std::uint32_t>(s.size()), s.data());
}

}  // namespace

int main(int argc, char** argv) {
  int arrows = -1;  // no window of the targets
  bool qt = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--arrows") == 0) arrows = Form1::MaxArrows;
    if (std::strcmp(argv[i], "--targets") == 0) arrows = 0;
    if (std::strcmp(argv[i], "--qt") == 0) qt = true;
  }
  std::unique_ptr<QGuiApplication> application;
  xcb_connection_t* c = nullptr;
  if (qt) {
    application = std::make_unique<QGuiApplication>(argc, argv);
    const auto* x = application->nativeInterface<QNativeInterface::QX11Application>();
    c = x ? x->connection() : nullptr;
    if (!c) {
      std::fprintf(stderr, "kakemato-floor: Qt is not on X\n");
      return 1;
    }
  } else {
    c = xcb_connect(nullptr, nullptr);
  }
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "kakemato-floor: cannot open the display\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  std::vector<Shape> ticks = recordGallop(screen->width_in_pixels, screen->height_in_pixels);
  if (ticks.empty()) return 1;

  // The window covers the strip the gallop touches, and its shapes are moved into it.
  const std::pair<int, int> rows = strip(ticks, screen->height_in_pixels);
  if (rows.first >= rows.second) return 1;
  if (arrows >= 0) {
    std::vector<Shape> top{recordArrows(screen->width_in_pixels, screen->height_in_pixels, arrows)};
    const std::pair<int, int> topRows = strip(top, screen->height_in_pixels);
    if (topRows.first >= topRows.second) return 1;
    const xcb_window_t t = stripWindow(c, screen, topRows, "floor arrows");
    setShape(c, t, top[0]);
    xcb_map_window(c, t);
  }
  const xcb_window_t w = stripWindow(c, screen, rows, "floor");
  std::size_t next = 0;
  const auto show = [&] {
    setShape(c, w, ticks[next]);
    next = (next + 1) % ticks.size();
  };
  show();
  xcb_map_window(c, w);
  xcb_flush(c);

  if (qt) {
    // Qt reads the connection on its own thread; what the server sends is its to drop.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      show();
      xcb_flush(c);
    });
    timer.start(60);
    return QGuiApplication::exec();
  }

  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  const itimerspec every{{0, 60'000'000}, {0, 60'000'000}};
  timerfd_settime(timer, 0, &every, nullptr);
  pollfd fds[2] = {{timer, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      std::uint64_t expired = 0;
      if (read(timer, &expired, sizeof expired) == sizeof expired) {
        show();
        xcb_flush(c);
      }
    }
    // Nothing is asked of the server: whatever it sends (errors) is read and dropped.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    if (xcb_connection_has_error(c)) return 0;
  }
}
