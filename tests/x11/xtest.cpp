/*
 * Watches and drives an X server for tests over one xcb connection: it reads properties, shapes,
 * stacking and pixels, sends pointer and key input, and makes windows of its own. A read sends its
 * request and blocks for the reply, which a freeing pointer holds; a missing reply turns into a
 * zero, empty or false result rather than an exception. Input and window changes generally end in
 * sync(), so that the server has handled them before the caller looks. Apart from the connection,
 * beatFault() judges event times against a timer's interval, and normalised() gives rectangle
 * lists one comparable form.
 */
#include "tests/x11/xtest.h"

#include <pixman.h>
#include <poll.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace xtest {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of what an xcb reply call returns: xcb allocates it with malloc and leaves the
// freeing to the caller. A null reply is allowed, and callers test for it.
template <class T>
Reply<T> reply(T* raw) {
  return Reply<T>(raw, &std::free);
}

// Later than this against its beat, the earliest of many ticks shows the beat moved.
constexpr std::int64_t kOnTimeMs = 8;
// Fewer ticks than this on one beat are too few to tell a drift from a busy machine's delays.
constexpr std::size_t kDriftTicks = 10;
// The ticks' period may differ this much from the interval: both clocks count whole milliseconds.
constexpr double kPeriodMs = 1;

// Ticks on one beat: the first, one past the last, and the time the first was due.
struct Stretch {
  std::size_t first, end;
  std::int64_t base;
  // With first 4, base 100 and interval 40, tick 6 is due at 180.
  std::int64_t due(std::size_t i, std::int64_t interval) const {
    return base + interval * static_cast<std::int64_t>(i - first);
  }
};

// The ticks' beats: a fresh one at each of restarts, and at a tick that fell
// a whole interval behind its beat, from which the timer starts afresh. A
// beat's base is as late as lets no tick of it come early.
std::vector<Stretch> beats(const std::vector<std::int64_t>& times, std::int64_t interval,
                           const std::set<std::size_t>& restarts) {
  std::vector<Stretch> out;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The check for i == 0 must stay first, since out.back() needs a stretch to exist. With base 0
    // and interval 40, tick 3 is due at 120: at 159 it still belongs to the beat, at 160 it starts
    // a new one.
    if (i == 0 || restarts.contains(i) || times[i] - out.back().due(i, interval) >= interval) {
      out.push_back({i, i + 1, times[i]});
      continue;
    }
    Stretch& beat = out.back();
    beat.end = i + 1;
    // A tick that comes early pulls the base back, which makes the ticks before it later. Times 0,
    // 45, 78 at interval 40 move the base from 0 to -2, so they end up 2, 7 and 0 ms late.
    beat.base = std::min(beat.base, times[i] - interval * static_cast<std::int64_t>(i - beat.first));
  }
  return out;
}

// Where the beat moves within a stretch: the earliest ticks of its first
// and last thirds should both be on time, since a busy machine delays
// ticks but does not move the beat.
std::string drift(const std::vector<std::int64_t>& times, std::int64_t interval, const Stretch& beat) {
  // The stretch must hold at least 3 ticks, or the last third would begin past its end;
  // beatFault() passes only those of kDriftTicks or more. Of 11 ticks, the first 3 and the last 3
  // are judged and the middle 5 are not.
  const std::size_t third = (beat.end - beat.first) / 3;
  for (const auto& [from, to] : {std::pair{beat.first, beat.first + third}, std::pair{beat.end - third, beat.end}}) {
    std::int64_t earliest = times[from] - beat.due(from, interval);
    for (std::size_t i = from; i < to; ++i) earliest = std::min(earliest, times[i] - beat.due(i, interval));
    // One tick on time clears its third. Ticks every 41 ms against an interval of 40 get past the
    // median check, but with 30 of them the last third starts at tick 20, already 20 ms late, and
    // that is reported.
    if (earliest <= kOnTimeMs) continue;
    std::ostringstream out;
    out << "the beat moves: the earliest of ticks " << from << " to " << to - 1 << " is " << earliest
        << " ms late against the beat of ticks " << beat.first << " to " << beat.end - 1;
    return out.str();
  }
  return {};
}

}  // namespace

// Returns an empty string when the beat holds, otherwise the first fault found followed by the
// figures behind it. The median gap is judged before the drift, and gaps are taken only within a
// stretch, so a pause at a restart does not count as a slow tick.
std::string beatFault(const std::vector<std::uint32_t>& serverTimes, int intervalMs,
                      const std::set<std::size_t>& restarts) {
  // Server times wrap; differences do not.
  std::vector<std::int64_t> times;
  times.reserve(serverTimes.size());
  // The unsigned subtraction wraps and the cast restores the sign: 0xfffffff0 followed by
  // 0x00000010 gives 32. This holds while the times lie within 2^31 ms of the first, a little over
  // 24 days.
  for (const std::uint32_t t : serverTimes) times.push_back(static_cast<std::int32_t>(t - serverTimes[0]));
  const std::int64_t interval = intervalMs;
  const std::vector<Stretch> stretches = beats(times, interval, restarts);

  std::vector<std::int64_t> gaps;
  for (const Stretch& beat : stretches) {
    for (std::size_t i = beat.first + 1; i < beat.end; ++i) gaps.push_back(times[i] - times[i - 1]);
  }
  std::string fault;
  if (gaps.size() < 3) {
    fault = "too few ticks on one beat to judge it";
  } else {
    // The median, which a busy machine's delays hardly move: each late tick makes one gap long and the next short.
    std::sort(gaps.begin(), gaps.end());
    // An even count takes the mean of the middle two: gaps of 39, 40, 41 and 60 give 40.5, and the
    // 60 has no pull on it.
    const std::size_t half = gaps.size() / 2;
    const double median =
        gaps.size() % 2 ? static_cast<double>(gaps[half]) : static_cast<double>(gaps[half - 1] + gaps[half]) / 2;
    if (std::abs(median - static_cast<double>(interval)) > kPeriodMs) {
      std::ostringstream out;
      out << "the ticks come every " << median << " ms (the median of " << gaps.size() << " intervals), not every "
          << intervalMs;
      fault = out.str();
    }
  }
  for (const Stretch& beat : stretches) {
    // Drift is looked for only while no fault is known, so a wrong interval is not reported a
    // second time as a moving beat.
    if (fault.empty() && beat.end - beat.first >= kDriftTicks) fault = drift(times, interval, beat);
  }
  if (fault.empty()) return {};

  // Each tick against its beat, a | before a fresh one; and the intervals, a | for one that spans a restart.
  std::ostringstream out;
  out << fault << "\n  ms late against the beat:";
  for (const Stretch& beat : stretches) {
    for (std::size_t i = beat.first; i < beat.end; ++i)
      out << (i == beat.first && i > 0 ? " | " : " ") << times[i] - beat.due(i, interval);
  }
  out << "\n  intervals (ms):";
  // Only the caller's restarts are marked here; a stretch that began because a tick fell behind
  // has its mark in the list above alone.
  for (std::size_t i = 1; i < times.size(); ++i) out << (restarts.contains(i) ? " | " : " ") << times[i] - times[i - 1];
  return out.str();
}

std::string toString(const std::vector<Rect>& rects) {
  std::ostringstream out;
  for (const Rect& r : rects) out << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
  return rects.empty() ? "(none)" : out.str();
}

// Passing the list through a pixman region merges overlaps and splits the area into bands, so two
// lists that cover the same pixels come out equal whatever their order or cutting: 5x10 at (0,0)
// and 5x10 at (5,0) become one 10x10. Rectangles without area are dropped first, which shape()
// relies on.
std::vector<Rect> normalised(const std::vector<Rect>& rects) {
  std::vector<pixman_box32_t> boxes;
  for (const Rect& r : rects) {
    if (r.width > 0 && r.height > 0) boxes.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
  }
  pixman_region32_t region;
  pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
  int count = 0;
  const pixman_box32_t* out = pixman_region32_rectangles(&region, &count);
  std::vector<Rect> result;
  result.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    result.push_back({out[i].x1, out[i].y1, out[i].x2 - out[i].x1, out[i].y2 - out[i].y1});
  // The boxes in out belong to the region, so it is released only after they have been copied.
  pixman_region32_fini(&region);
  return result;
}

std::vector<Rect> scaled(const std::vector<Rect>& rects, int factor) {
  std::vector<Rect> out;
  out.reserve(rects.size());
  for (const Rect& r : rects) out.push_back({r.x * factor, r.y * factor, r.width * factor, r.height * factor});
  return out;
}

// cond is tried at least once, even with a timeout of zero, and again every 5 ms or so. A slow
// cond can overrun the deadline, since time is looked at only between tries.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

Display::Display(const char* name) : connection_(xcb_connect(name, nullptr)) {
  // xcb_connect returns an object even when it fails, and that must be released too. The throw
  // keeps the destructor from running, so it is done here.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot open the X display");
  }
  // The server's first screen is used, whatever screen number name may carry. The pointer leads
  // into the connection's setup data and lives only as long as the connection.
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(connection_, &xcb_shape_id);
  // The server assigns an extension's event numbers at run time, so the type of a shape event has
  // to be computed from the first one.
  if (shape && shape->present) shapeEventBase_ = shape->first_event + XCB_SHAPE_NOTIFY;
}

Display::~Display() { xcb_disconnect(connection_); }

// The 0 makes the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when
// the request fails.
xcb_atom_t Display::atom(const std::string& name) {
  auto r = reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string Display::atomName(xcb_atom_t atom) {
  auto r = reply(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

// The server handles a connection's requests in order, so once this reply is here all earlier ones
// have been carried out. It does not wait for other clients, such as a window manager, to react to
// them.
void Display::sync() { reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

// format receives the item size in bits, or 0 when the property is absent or the request fails.
// The length limit counts units of four bytes, so 1 << 20 allows 4 MiB.
std::vector<std::uint8_t> Display::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, int& format) {
  auto r = reply(
      xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, name, type, 0, 1 << 20), nullptr));
  format = r ? r->format : 0;
  if (!r) return {};
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(r.get()));
  return {data, data + xcb_get_property_value_length(r.get())};
}

std::vector<std::uint32_t> Display::cardinals(xcb_window_t window, const std::string& name) {
  int format = 0;
  const auto bytes = property(window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, format);
  // Items of 8 or 16 bits give an empty list, so to callers a property of the wrong format looks
  // the same as an absent one.
  std::vector<std::uint32_t> out(format == 32 ? bytes.size() / 4 : 0);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::vector<std::string> Display::atoms(xcb_window_t window, const std::string& name) {
  std::vector<std::string> out;
  for (const std::uint32_t a : cardinals(window, name)) out.push_back(atomName(a));
  return out;
}

std::string Display::text(xcb_window_t window, const std::string& name) {
  int format = 0;
  const auto bytes = property(window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, format);
  return {bytes.begin(), bytes.end()};
}

// The _NET_WM_NAME text wins; windows made by createWindow() have only WM_NAME and are found by
// the second read.
std::string Display::title(xcb_window_t window) {
  std::string name = text(window, "_NET_WM_NAME");
  return name.empty() ? text(window, "WM_NAME") : name;
}

std::optional<std::uint32_t> Display::pid(xcb_window_t window) {
  const auto values = cardinals(window, "_NET_WM_PID");
  if (values.empty()) return std::nullopt;
  return values[0];
}

std::vector<xcb_window_t> Display::clients() { return cardinals(root(), "_NET_CLIENT_LIST"); }

// Asks the server afresh on each try until a window has both this process id and exactly this
// title, and returns 0 when the time runs out. Should several match in one list, the last is
// taken.
xcb_window_t Display::findWindow(std::uint32_t processId, const std::string& wanted,
                                 std::chrono::milliseconds timeout) {
  xcb_window_t found = 0;
  waitFor(
      [&] {
        for (const xcb_window_t w : clients()) {
          if (pid(w) == processId && title(w) == wanted) found = w;
        }
        // Windows no window manager manages (the canvases) are the root's own children.
        for (const xcb_window_t w : found ? std::vector<xcb_window_t>{} : children(root())) {
          if (pid(w) == processId && title(w) == wanted) found = w;
        }
        return found != 0;
      },
      timeout);
  return found;
}

// Viewable is stricter than mapped: a mapped window inside an unmapped frame does not count.
bool Display::viewable(xcb_window_t window) {
  auto r = reply(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
  return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> Display::children(xcb_window_t window) {
  auto t = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
  if (!t) return {};
  const xcb_window_t* first = xcb_query_tree_children(t.get());
  return {first, first + xcb_query_tree_children_length(t.get())};
}

// A window's own x and y are relative to its parent, which is the frame for a managed window. The
// place therefore comes from translating its corner to the root, and only the size from the
// geometry.
Rect Display::geometry(xcb_window_t window) {
  auto g = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  auto t = reply(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr));
  if (!g || !t) return {};
  return {t->dst_x, t->dst_y, g->width, g->height};
}

std::vector<Rect> Display::keptShape(xcb_window_t window, std::uint8_t kind) {
  auto r =
      reply(xcb_shape_get_rectangles_reply(connection_, xcb_shape_get_rectangles(connection_, window, kind), nullptr));
  std::vector<Rect> out;
  if (!r) return out;
  const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
  for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i) {
    out.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  }
  return out;
}

std::vector<Rect> Display::shape(xcb_window_t window, std::uint8_t kind) {
  const Rect at = geometry(window);
  std::vector<Rect> out;
  for (const Rect& r : keptShape(window, kind)) {
    // The server keeps a shape as given; only what lies inside the window shows or takes presses.
    const int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
    const int x2 = std::min(r.x + r.width, at.width), y2 = std::min(r.y + r.height, at.height);
    // Cuts to the window, then moves to root coordinates: (-10,0 30x80) kept by a 100x50 window at
    // (200,300) becomes (200,300 20x50). A rectangle wholly outside gets a size of zero or less
    // and is dropped by normalised().
    out.push_back({x1 + at.x, y1 + at.y, x2 - x1, y2 - y1});
  }
  return normalised(out);
}

std::vector<Rect> Display::boundingShape(xcb_window_t window) { return shape(window, XCB_SHAPE_SK_BOUNDING); }
std::vector<Rect> Display::inputShape(xcb_window_t window) { return shape(window, XCB_SHAPE_SK_INPUT); }

// A property that does not hold exactly one value is ignored, and the window itself is returned.
xcb_window_t Display::pressWindow(xcb_window_t window) {
  const std::vector<std::uint32_t> named = cardinals(window, "_KAKEMATO_PRESSES");
  return named.size() == 1 ? named[0] : window;
}

// The server lists children from bottom to top, so of two windows the one with the higher index is
// above. Indices are comparable only while the stacking stays the same, as each call asks anew; -1
// means the window was not found.
int Display::stackingIndex(xcb_window_t window) {
  // Climb to the root's child that holds the window: the frame, for a managed one.
  xcb_window_t top = window;
  for (;;) {
    auto t = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
    if (!t) return -1;
    // The root itself has no parent; it ends the climb here and then gives -1, not being among its
    // own children.
    if (t->parent == root() || t->parent == XCB_NONE) break;
    top = t->parent;
  }
  auto t = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root()), nullptr));
  if (!t) return -1;
  const xcb_window_t* children = xcb_query_tree_children(t.get());
  const int count = xcb_query_tree_children_length(t.get());
  for (int i = 0; i < count; ++i) {
    if (children[i] == top) return i;
  }
  return -1;
}

xcb_window_t Display::activeWindow() {
  const auto values = cardinals(root(), "_NET_ACTIVE_WINDOW");
  return values.empty() ? 0 : values[0];
}

// Besides a window, the result can be 0 for no focus or 1 for focus that follows the pointer's
// root.
xcb_window_t Display::inputFocus() {
  auto r = reply(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return r ? r->focus : 0;
}

namespace {

// The pixels of a Z-pixmap image of area, 32 bits each, rows packed; empty without a reply.
Image imageOf(const xcb_get_image_reply_t* r, const Rect& area) {
  Image image;
  if (!r) return image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.resize(static_cast<std::size_t>(area.width) * area.height);
  const std::uint8_t* data = xcb_get_image_data(r);
  // The bytes per row come from the reply's length: 200 bytes for a 10x5 image make 40. area must
  // be the one that was asked for, since the reply does not carry its size.
  const std::size_t stride = static_cast<std::size_t>(xcb_get_image_data_length(r)) / area.height;
  for (int y = 0; y < area.height; ++y) {
    std::memcpy(&image.pixels[static_cast<std::size_t>(y) * area.width], data + y * stride,
                static_cast<std::size_t>(area.width) * 4);
  }
  return image;
}

}  // namespace

// Reads from the root, so the result is what the screen shows there, with whatever covers a
// window. The server refuses an area that reaches off the screen, and the image is then empty.
Image Display::grab(const Rect& area) {
  auto r = reply(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(area.x),
                    static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                    static_cast<std::uint16_t>(area.height), 0xffffffffu),
      nullptr));
  // A 24-bit screen keeps a pixel in 32 bits, 0x00RRGGBB in the server's order, which tests run alike.
  Image image = imageOf(r.get(), area);
  // The top byte carries no colour and may hold anything, so it is cleared to let pixels be
  // compared with plain 0x00RRGGBB values.
  for (auto& p : image.pixels) p &= 0x00ffffffu;
  return image;
}

// Setting the mask to none removes the bounding shape, and the window is its full rectangle again.
void Display::unshape(xcb_window_t window) {
  xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_NONE);
  sync();
}

bool Display::offersAlpha() {
  // The program takes the visual only where a compositor draws the windows.
  auto owner = reply(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom("_NET_WM_CM_S0")), nullptr));
  // A compositor announces itself by owning the _NET_WM_CM_S0 selection, where S0 stands for
  // screen 0.
  if (!owner || owner->owner == XCB_NONE) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem != 0; xcb_depth_next(&d)) {
    if (d.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
      // Depth 32 alone is not enough: red must sit in bits 16 to 23, as in 0xAARRGGBB pixels.
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000u) return true;
    }
  }
  return false;
}

int Display::depth(xcb_window_t window) {
  auto g = reply(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  return g ? g->depth : 0;
}

// Gives the window a pixmap of its own off the screen, which windowPixels() can then name. In
// automatic mode the server still draws it on the screen itself. The redirection ends with this
// connection.
void Display::redirect(xcb_window_t window) {
  // The Composite extension wants the client to state its version before other requests; only the
  // exchange matters, so the reply is dropped.
  reply(xcb_composite_query_version_reply(connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
  xcb_composite_redirect_window(connection_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  sync();
}

void Display::redirectAll() {
  reply(xcb_composite_query_version_reply(connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
  // Covers the root's present children and those created later, so it can be called before the
  // program opens its windows.
  xcb_composite_redirect_subwindows(connection_, root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  sync();
}

// Reads a window's pixels from its off-screen pixmap, with area relative to the window and the
// alpha byte kept, unlike grab(). The image is empty for a window that is not 32 bits deep, or
// when neither it nor a parent below the root has a pixmap to name.
Image Display::windowPixels(xcb_window_t window, const Rect& area) {
  Image image;
  if (depth(window) != 32) return image;
  // The pixmap, unlike the window, is not cut to the shape.
  reply(xcb_composite_query_version_reply(connection_, xcb_composite_query_version(connection_, 0, 4), nullptr));
  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_window_t holder = window;
  while (true) {
    // Naming fails for a window that is not redirected itself, as when only its frame is, so the
    // search climbs a parent at a time. A failed request leaves the id unused, and the next try
    // can take it again.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(connection_, xcb_composite_name_window_pixmap_checked(connection_, holder, pixmap)),
        &std::free);
    if (!error) break;
    auto tree = reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, holder), nullptr));
    if (!tree || tree->parent == XCB_NONE || tree->parent == root()) return image;
    holder = tree->parent;
  }
  auto at = reply(xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, holder, 0, 0), nullptr));
  // The pixmap may be the frame's, so area is moved by the window's place in it: with the window
  // at (4,20) in its frame, (10,10) is read at (14,30). When the window has its own pixmap the
  // offset is 0.
  const int dx = at ? at->dst_x : 0, dy = at ? at->dst_y : 0;
  auto r = reply(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, static_cast<std::int16_t>(area.x + dx),
                    static_cast<std::int16_t>(area.y + dy), static_cast<std::uint16_t>(area.width),
                    static_cast<std::uint16_t>(area.height), 0xffffffffu),
      nullptr));
  // Frees only the name made above; the window keeps its contents.
  xcb_free_pixmap(connection_, pixmap);
  return imageOf(r.get(), area);
}

void Display::moveTo(int x, int y) {
  // The detail of 0 means that x and y are absolute places on the root, not steps from where the
  // pointer is.
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), XCB_NONE);
  sync();
}

void Display::press(int x, int y, int button) {
  // A faked button event carries no place of its own and happens where the pointer stands, so the
  // move must go first. Whichever window takes input at that point gets the press.
  moveTo(x, y);
  const auto detail = static_cast<std::uint8_t>(button);
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
  sync();
}

// Looks up the keycode that carries keysym, then presses and releases it. No modifier is held, so
// keysym should be one the key gives unshifted. A keysym the keyboard lacks sends nothing.
void Display::key(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto map = reply(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
      nullptr));
  if (!map) return;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int perCode = map->keysyms_per_keycode;
  for (int i = 0; i < count * perCode; ++i) {
    if (syms[i] != keysym) continue;
    // The table holds perCode entries for each keycode in turn: with 7 per code and a lowest code
    // of 8, index 212 is in row 30 and means keycode 38.
    const auto code = static_cast<std::uint8_t>(setup->min_keycode + i / perCode);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
    sync();
    return;
  }
}

xcb_window_t Display::createWindow(const Rect& where, std::uint32_t colour, const std::string& title,
                                   const std::function<void(xcb_window_t)>& prepare) {
  const xcb_window_t window = xcb_generate_id(connection_);
  // The values must follow the order of their mask bits, background before event mask. The events
  // chosen here are the ones waitEvent() can receive for this window.
  const std::uint32_t values[] = {colour, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root(), static_cast<std::int16_t>(where.x),
                    static_cast<std::int16_t>(where.y), static_cast<std::uint16_t>(where.width),
                    static_cast<std::uint16_t>(where.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  // WM_NORMAL_HINTS with the place given by the user, so that the window manager keeps it.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2;  // USPosition | USSize
  hints[1] = static_cast<std::uint32_t>(where.x);
  hints[2] = static_cast<std::uint32_t>(where.y);
  hints[3] = static_cast<std::uint32_t>(where.width);
  hints[4] = static_cast<std::uint32_t>(where.height);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
  // Runs before the map request because a window manager reads a window's properties when it is
  // mapped; what is set later may be ignored.
  if (prepare) prepare(window);
  xcb_map_window(connection_, window);
  // This covers the server's part only: a window manager may map the window some time later, so a
  // caller that needs it on the screen has to wait for viewable().
  sync();
  return window;
}

// The change is only queued, and goes out with the next call that waits for the server. Requests
// keep their order, so from createWindow()'s prepare it still arrives ahead of the map.
void Display::setCardinals(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values,
                           const std::string& type) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

void Display::setAtoms(xcb_window_t window, const std::string& name, const std::vector<std::string>& names) {
  std::vector<xcb_atom_t> values;
  values.reserve(names.size());
  // Each name costs a round trip, and all are resolved before the property is written, so the
  // window gets the whole list in one change.
  for (const std::string& n : names) values.push_back(atom(n));
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

// Asks the window manager to close the window, as a taskbar would, so the program can still react
// or refuse. The window may well exist when this returns.
void Display::closeWindow(xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("_NET_CLOSE_WINDOW");
  message.data.data32[1] = 2;  // from a pager: the player's own wish
  // Window managers select these two masks on the root; sent with others, the message would not
  // reach them.
  xcb_send_event(connection_, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  sync();
}

// Takes effect at once and asks nobody, in contrast to closeWindow().
void Display::destroyWindow(xcb_window_t window) {
  xcb_destroy_window(connection_, window);
  sync();
}

void Display::selectShapeEvents(xcb_window_t window) {
  // From here on the window's shape changes arrive as events of type shapeEventBase_, to be picked
  // up by waitEvent().
  xcb_shape_select_input(connection_, window, 1);
  sync();
}

// Returns the first event that matches, or null at the timeout. Events that do not match are
// thrown away, so a test must wait for things in the order they happen.
Event Display::waitEvent(const std::function<bool(const xcb_generic_event_t&)>& matches,
                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // xcb may already have read events into its own queue while fetching a reply, and poll() on
    // the socket would not show those. The queue is therefore emptied before each sleep, and also
    // before the deadline is checked, so a waiting event is found even with no time left.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
      Event event(raw, &std::free);
      if (matches(*event)) return event;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return Event(nullptr, &std::free);
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace xtest
