/*
 * Opens one X connection, on which it both listens for what happens to programs' windows and asks
 * the server about them. Events are taken off the queue only inside waitUntil, which hands each to
 * handle; from there windows_ is brought up to date and the callbacks run, so nothing is reported
 * between two waits. New windows come in by a create event and track, which selects the events
 * that later describe them. Questions such as title or geometry are round trips on the same
 * connection.
 */
#include "bench/desktop/observer.h"

#include <poll.h>
#include <xcb/shape.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace deskbench {

Observer::Observer(const std::string& display, bool rawDamage) : rawDamage_(rawDamage) {
  c_ = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c_)) fail("cannot open " + display);
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  root_ = screen_->root;
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c_, &xcb_shape_id);
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
  if (!shape || !shape->present || !damage || !damage->present) fail("the X server lacks SHAPE or DAMAGE");
  // Extension events have no fixed numbers: the server hands out the bases, and handle adds them
  // to the codes it compares.
  shapeBase_ = shape->first_event;
  damageBase_ = damage->first_event;
  free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  returnKey_ = keycodeOf(0xff0d);
  // The desktop's clients, which made windows before us, and the server itself (base 0: the
  // compositor's overlay window), whose windows are none of the programs'.
  const std::uint32_t clientBits = ~xcb_get_setup(c_)->resource_id_mask;
  desktopClients_.push_back(0);
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &free);
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      // The bits outside the mask name the client that made a window: with a mask of 0x1fffff,
      // window 0x40000a belongs to base 0x400000. Each base is kept once, however many windows its
      // client has.
      if (std::find(desktopClients_.begin(), desktopClients_.end(), kids[i] & clientBits) == desktopClients_.end())
        desktopClients_.push_back(kids[i] & clientBits);
    }
  }
  sync();
}

Observer::~Observer() { xcb_disconnect(c_); }

// The server takes a client's requests in order, so the reply to this cheap one means that those
// sent before it have been carried out.
void Observer::sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

// Each turn empties the event queue, then tests cond, then the clock. A timeout of zero therefore
// still handles what has arrived and tests cond once, and a cond that came true just at the
// deadline counts.
bool Observer::waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                         const std::function<void()>& idle, std::chrono::milliseconds idleEvery) {
  const auto deadline = Clock::now() + timeout;
  auto nextIdle = Clock::now();
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      handle(*e, Clock::now());
      free(e);
    }
    if (xcb_connection_has_error(c_)) fail("lost the X connection");
    if (cond()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // nextIdle starts at the present, so idle runs in the first turn already unless cond holds by
    // then. The next run is counted from before this one.
    if (idle && now >= nextIdle) {
      idle();
      xcb_flush(c_);
      nextIdle = now + idleEvery;
    }
    auto until = deadline;
    if (idle) until = std::min(until, nextIdle);
    // Rounded up: with 0.4 ms left, a wait cut to 0 would make poll return at once and the loop
    // spin until the time came. A negative wait would have no end, hence the max.
    const int wait = std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    xcb_flush(c_);
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    poll(&p, 1, std::min(wait, 1000));
  }
}

std::string Observer::title(xcb_window_t w) {
  // The length counts 4-byte units, so at most 1024 bytes are read. A window that is gone or has
  // no name gives an empty string.
  auto cookie = xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(xcb_get_property_reply(c_, cookie, nullptr), &free);
  if (!r) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

std::optional<Observer::Rect> Observer::geometry(xcb_window_t w) {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &free);
  if (!g) return std::nullopt;
  return Rect{g->x, g->y, g->width, g->height};
}

xcb_window_t Observer::pressWindow(xcb_window_t canvas) {
  if (!pressesAtom_) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 17, "_KAKEMATO_PRESSES"), nullptr), &free);
    if (!atom) return canvas;
    pressesAtom_ = atom->atom;
  }
  std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> named(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, canvas, pressesAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr), &free);
  // A property that is absent or of another type comes back with no bytes, so anything but one
  // 4-byte window id means the canvas takes its own presses.
  if (!named || xcb_get_property_value_length(named.get()) != 4) return canvas;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(named.get()));
}

bool Observer::shapesSet(xcb_window_t canvas) {
  const xcb_window_t w = pressWindow(canvas);
  const auto g = geometry(w);
  if (!g) return false;
  // The input shape alone: where a compositor draws the game's windows their alpha shows the
  // sprites and the bounding shape stays the window's rectangle.
  std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&free)> r(
      xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_INPUT), nullptr), &free);
  if (!r) return false;
  const int n = xcb_shape_get_rectangles_rectangles_length(r.get());
  const xcb_rectangle_t* rs = xcb_shape_get_rectangles_rectangles(r.get());
  // An unshaped window reads back as one rectangle over all of it: a borderless 300x200 window
  // gives 300x200 at 0,0, which is plain. No rectangle at all does not count as set either.
  const bool plain = n == 1 && rs[0].x == 0 && rs[0].y == 0 && rs[0].width == g->w && rs[0].height == g->h;
  return n > 0 && !plain;
}

std::vector<xcb_rectangle_t> Observer::bounding(xcb_window_t w) {
  std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&free)> r(
      xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_BOUNDING), nullptr), &free);
  if (!r) return {};
  const xcb_rectangle_t* rs = xcb_shape_get_rectangles_rectangles(r.get());
  return {rs, rs + xcb_shape_get_rectangles_rectangles_length(r.get())};
}

void Observer::reshape(xcb_window_t w, Rect at, const std::vector<xcb_rectangle_t>& bounding) {
  // The values must stand in the order of the mask's bits: x, y, width, height. A negative
  // position survives the cast, as the server reads the same bits as signed.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y),
                                  static_cast<std::uint32_t>(at.w), static_cast<std::uint32_t>(at.h)};
  xcb_configure_window(
      c_, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  // Replaces the whole shape; an empty list leaves a window that shows nothing, not a plain one.
  xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, w, 0, 0,
                       static_cast<std::uint32_t>(bounding.size()), bounding.data());
}

std::vector<std::uint32_t> Observer::grab(int x, int y, int w, int h) {
  std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> r(
      xcb_get_image_reply(c_,
                          xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                                        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                                        static_cast<std::uint16_t>(h), ~0u),
                          nullptr),
      &free);
  std::vector<std::uint32_t> out;
  // Four bytes a pixel are needed: 10x10 wants 400, and a 16-bit screen's 200 gives an empty
  // result, as does a request the server refuses, such as a rectangle reaching off the screen.
  if (!r || xcb_get_image_data_length(r.get()) < w * h * 4) return out;
  const auto* d = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
  out.assign(d, d + static_cast<std::ptrdiff_t>(w) * h);
  for (auto& p : out) p &= 0xffffffu;
  return out;
}

void Observer::motion(int x, int y) {
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 0);
  xcb_flush(c_);
}

void Observer::press(int x, int y) {
  // A faked button has no place of its own: it lands on whatever is under the pointer, so the move
  // goes first.
  motion(x, y);
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c_);
}

void Observer::enterInto(xcb_window_t w) {
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  xcb_test_fake_input(c_, XCB_KEY_PRESS, returnKey_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c_, XCB_KEY_RELEASE, returnKey_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(c_);
}

void Observer::warp(int x, int y) {
  xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
}

// A rootDamage_ of 0 means off, so asking twice for the same state changes nothing. The sync at
// the end makes sure the server has made the switch before the caller goes on.
void Observer::watchRoot(bool on) {
  if (on && !rootDamage_) {
    rootDamage_ = xcb_generate_id(c_);
    xcb_damage_create(c_, rootDamage_, root_, damageLevel());
  } else if (!on && rootDamage_) {
    xcb_damage_destroy(c_, rootDamage_);
    rootDamage_ = 0;
  }
  sync();
}

std::uint8_t Observer::keycodeOf(std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> r(
      xcb_get_keyboard_mapping_reply(
          c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr),
      &free);
  if (!r) return 36;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < r->keysyms_per_keycode; ++i) {
      // The reply is one flat table with a row for each keycode from min_keycode on: with a
      // minimum of 8 and 7 symbols a row, keycode 36 is k = 28 and starts at 196. The first row
      // that holds the symbol in any column wins.
      if (syms[k * r->keysyms_per_keycode + i] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + k);
    }
  }
  return 36;
}

std::uint8_t Observer::damageLevel() const {
  return rawDamage_ ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY;
}

void Observer::track(xcb_window_t w, xcb_window_t parent, bool topLevel, bool overrideRedirect) {
  // A window can come twice, from its parent's tree and by its own create event; the second is
  // dropped, so that it gets one damage and keeps what is known of it.
  if (windows_.count(w)) return;
  Win& win = windows_[w];
  win.topLevel = topLevel;
  win.parent = parent;
  const std::uint32_t clientBits = ~xcb_get_setup(c_)->resource_id_mask;
  win.frame = std::find(desktopClients_.begin(), desktopClients_.end(), w & clientBits) != desktopClients_.end();
  win.overrideRedirect = overrideRedirect;
  // Selected before the tree is read below: a child made in between is then in the tree, in an
  // event, or in both, but not missed.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
  xcb_shape_select_input(c_, w, 1);
  // A window's damage holds its children's drawing too: one on each top-level
  // window sees every drawing. It reports, as a compositing manager's does, only
  // that damage began, and is emptied again at once: an event for each rectangle
  // drawn would cost the server more than many a program's own drawing.
  if (topLevel) {
    xcb_damage_damage_t damage = xcb_generate_id(c_);
    xcb_damage_create(c_, damage, w, damageLevel());
  }
  // Children made before we listened.
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr), &free);
  if (!tree) return;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) track(kids[i], w, false, false);
}

void Observer::changed(xcb_window_t w, Clock::time_point at) {
  // A window manager's frame changes with the window in it, or on its own: no frame of the program's.
  const auto found = windows_.find(w);
  // A window not in windows_, such as the root when it is drawn on, counts as a change.
  if (found != windows_.end() && found->second.frame) return;
  if (onChange) onChange(at);
}

void Observer::handle(const xcb_generic_event_t& e, Clock::time_point at) {
  const int type = e.response_type & 0x7f;
  if (type == 0) return;  // errors: windows that went before we asked about them
  if (type == shapeBase_ + XCB_SHAPE_NOTIFY) {
    shaped(reinterpret_cast<const xcb_shape_notify_event_t&>(e), at);
    return;
  }
  if (type == damageBase_ + XCB_DAMAGE_NOTIFY) {
    damaged(reinterpret_cast<const xcb_damage_notify_event_t&>(e), at);
    return;
  }
  switch (type) {
    case XCB_CREATE_NOTIFY: {
      const auto& c = reinterpret_cast<const xcb_create_notify_event_t&>(e);
      // After forget the server still reports on the old windows; their new children are left out
      // here, while new children of the root are still taken.
      if (c.parent == root_ || windows_.count(c.parent))
        track(c.window, c.parent, c.parent == root_, c.override_redirect);
      break;
    }
    case XCB_MAP_NOTIFY: mapped(reinterpret_cast<const xcb_map_notify_event_t&>(e).window, at); break;
    case XCB_UNMAP_NOTIFY: unmapped(reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window, at); break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
      // Not the same change told to the window itself.
      if (c.event != c.window && windows_.count(c.window)) changed(c.window, at);
      break;
    }
    case XCB_REPARENT_NOTIFY: reparented(reinterpret_cast<const xcb_reparent_notify_event_t&>(e)); break;
    case XCB_DESTROY_NOTIFY: {
      const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
      if (d.event != d.window) windows_.erase(d.window);
      break;
    }
    default: break;
  }
}

// A window manager puts a program's window into its frame: the window stays the program's top-level
// window, and the frame, with all between it and the root, is the window manager's.
void Observer::reparented(const xcb_reparent_notify_event_t& r) {
  auto found = windows_.find(r.window);
  if (found == windows_.end()) return;
  found->second.parent = r.parent;
  for (xcb_window_t p = r.parent; p != root_;) {
    auto up = windows_.find(p);
    if (up == windows_.end() || up->second.frame) break;
    up->second.frame = true;
    p = up->second.parent;
  }
}

void Observer::shaped(const xcb_shape_notify_event_t& s, Clock::time_point at) {
  if (!windows_.count(s.affected_window)) return;
  changed(s.affected_window, at);
  if (!onShape) return;
  // Extents of x -50 and width 40 end at -10, left of the window, so nothing shows. Without shaped
  // the window is plain and never empty.
  const bool empty = s.shaped && (s.extents_width == 0 || s.extents_height == 0 || s.extents_x + s.extents_width <= 0 ||
                                  s.extents_y + s.extents_height <= 0);
  onShape(s.affected_window, s.server_time, s.shape_kind == XCB_SHAPE_SK_BOUNDING, empty);
}

void Observer::damaged(const xcb_damage_notify_event_t& d, Clock::time_point at) {
  // Empties the whole damage, which arms the next report: without this a NON_EMPTY damage would
  // send one event and no more.
  if (!rawDamage_) xcb_damage_subtract(c_, d.damage, XCB_NONE, XCB_NONE);
  if (d.drawable == root_ && onRootDamage) onRootDamage();
  changed(d.drawable, at);
}

void Observer::mapped(xcb_window_t w, Clock::time_point at) {
  auto found = windows_.find(w);
  if (found == windows_.end()) return;
  found->second.mapped = true;
  if (found->second.topLevel) {
    found->second.title = title(w);
    // Where a compositor draws, an input-only window of the game's has the canvas's input shape: it
    // goes by the canvas's title.
    const auto presses = windows_.find(pressWindow(w));
    if (presses != windows_.end() && presses->first != w) presses->second.title = found->second.title;
  }
  changed(w, at);
  if (onMap) onMap(w);
}

void Observer::unmapped(xcb_window_t w, Clock::time_point at) {
  auto found = windows_.find(w);
  if (found == windows_.end()) return;
  found->second.mapped = false;
  changed(w, at);
  if (onUnmap) onUnmap(w);
}

}  // namespace deskbench
