#include "rgn/platform/qt/x11.h"

#include <xcb/shape.h>

#include <QGuiApplication>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace platform::qt::x11 {
namespace {

std::int16_t toCoordinate(long long v) { return static_cast<std::int16_t>(std::clamp(v, -32768LL, 32767LL)); }

}  // namespace

xcb_connection_t* connection() {
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x ? x->connection() : nullptr;
}

std::vector<xcb_rectangle_t> rectangles(const Region& region, int dx, int dy, double scale) {
  std::vector<xcb_rectangle_t> out;
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region.pixman()), &count);
  out.reserve(static_cast<std::size_t>(count));
  const double whole = std::round(scale);
  const bool integral = whole == scale && whole >= 1 && whole <= 1024;
  const auto factor = static_cast<long long>(whole);
  for (const pixman_box32_t& b : std::span(boxes, static_cast<std::size_t>(count))) {
    // Edges are scaled, not sizes, so that neighbouring rectangles still meet.
    std::int16_t x1, y1, x2, y2;
    if (integral) {
      x1 = toCoordinate((b.x1 + static_cast<long long>(dx)) * factor);
      y1 = toCoordinate((b.y1 + static_cast<long long>(dy)) * factor);
      x2 = toCoordinate((b.x2 + static_cast<long long>(dx)) * factor);
      y2 = toCoordinate((b.y2 + static_cast<long long>(dy)) * factor);
    } else {
      x1 = toCoordinate(std::lround((static_cast<double>(b.x1) + dx) * scale));
      y1 = toCoordinate(std::lround((static_cast<double>(b.y1) + dy) * scale));
      x2 = toCoordinate(std::lround((static_cast<double>(b.x2) + dx) * scale));
      y2 = toCoordinate(std::lround((static_cast<double>(b.y2) + dy) * scale));
    }
    if (x2 > x1 && y2 > y1) {
      out.push_back({x1, y1, static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)});
    }
  }
  return out;
}

Hints::Hints(xcb_connection_t* connection)
    : connection_(connection),
      netWmState_(atom("_NET_WM_STATE")),
      skipTaskbar_(atom("_NET_WM_STATE_SKIP_TASKBAR")),
      skipPager_(atom("_NET_WM_STATE_SKIP_PAGER")),
      netWmDesktop_(atom("_NET_WM_DESKTOP")),
      sticky_(atom("_NET_WM_STATE_STICKY")),
      comptonShadow_(atom("_COMPTON_SHADOW")),
      opacity_(atom("_NET_WM_WINDOW_OPACITY")),
      frameExtents_(atom("_GTK_FRAME_EXTENTS")),
      supportingWmCheck_(atom("_NET_SUPPORTING_WM_CHECK")),
      restackWindow_(atom("_NET_RESTACK_WINDOW")),
      wmProtocols_(atom("WM_PROTOCOLS")),
      wmTakeFocus_(atom("WM_TAKE_FOCUS")) {}

xcb_atom_t Hints::atom(const char* name) const {
  const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void Hints::setShape(xcb_window_t window, const std::vector<xcb_rectangle_t>& rects) const {
  const auto count = static_cast<std::uint32_t>(rects.size());
  // Our regions are pixman's, whose rectangles are y-x banded; moving and scaling keeps them so.
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
    xcb_shape_rectangles(connection_, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0, count,
                         rects.data());
  }
}

void Hints::clearShape(xcb_window_t window) const {
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
  }
}

void Hints::prepareForMap(xcb_window_t window, Role role) const {
  // Sticky in the state as well: xfwm4 reads a desktop number set before the map as its last desktop.
  const xcb_atom_t states[] = {skipTaskbar_, skipPager_, sticky_};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmState_, XCB_ATOM_ATOM, 32, 3, states);
  if (role == Role::Form) {
    xcb_delete_property(connection_, window, netWmDesktop_);
    return;
  }
  const std::uint32_t allDesktops = 0xFFFFFFFFu;
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmDesktop_, XCB_ATOM_CARDINAL, 32, 1,
                      &allDesktops);
  // Compositors would otherwise shadow the window's rectangle and dim it, since it never has the
  // focus. picom reads the shadow hint on the window manager's frame only; frame extents of
  // our own, all zero, are what its usual configuration and mutter leave unshadowed.
  const std::uint32_t noShadow = 0, opaque = 0xFFFFFFFFu;
  const std::uint32_t noExtents[] = {0, 0, 0, 0};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, comptonShadow_, XCB_ATOM_CARDINAL, 32, 1, &noShadow);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, opacity_, XCB_ATOM_CARDINAL, 32, 1, &opaque);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, frameExtents_, XCB_ATOM_CARDINAL, 32, 4, noExtents);
}

void Hints::refuseFocus(xcb_window_t window) const {
  const auto cookie = xcb_get_property(connection_, 0, window, wmProtocols_, XCB_ATOM_ATOM, 0, 64);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
  if (!reply || reply->format != 32) return;
  const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  std::vector<xcb_atom_t> kept(first, first + xcb_get_property_value_length(reply.get()) / 4);
  std::erase(kept, wmTakeFocus_);
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wmProtocols_, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(kept.size()), kept.data());
}

void Hints::flush() const { xcb_flush(connection_); }

bool Hints::windowManager() const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const auto cookie = xcb_get_property(connection_, 0, root, supportingWmCheck_, XCB_ATOM_WINDOW, 0, 1);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
  return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4;
}

void Hints::restackAbove(xcb_window_t window, xcb_window_t sibling) const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = restackWindow_;
  message.data.data32[0] = 2;  // from a pager
  message.data.data32[1] = sibling;
  message.data.data32[2] = XCB_STACK_MODE_ABOVE;
  xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
}

std::vector<Hints::TopLevel> Hints::topLevels() const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr), &std::free);
  std::vector<TopLevel> out;
  if (!tree) return out;
  const std::span children(xcb_query_tree_children(tree.get()),
                           static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(children.size());
  for (const xcb_window_t w : children) cookies.push_back(xcb_get_window_attributes(connection_, w));
  for (std::size_t i = 0; i < children.size(); ++i) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
        xcb_get_window_attributes_reply(connection_, cookies[i], nullptr), &std::free);
    if (a) out.push_back({children[i], a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0});
  }
  return out;
}

void Hints::watchVisibility(xcb_window_t window) const {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
      &std::free);
  if (!a) return;
  // Qt's mask, added to.
  const std::uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
}

xcb_window_t Hints::inputFocus() const {
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> r(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
  return r ? r->focus : XCB_NONE;
}

void Hints::restoreFocus(xcb_window_t window) const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  if (window == XCB_NONE || window == root || window == XCB_INPUT_FOCUS_POINTER_ROOT) return;
  const xcb_window_t now = inputFocus();
  if (now != XCB_NONE && now != root && now != XCB_INPUT_FOCUS_POINTER_ROOT) return;
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
      &std::free);
  if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return;
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

std::unique_ptr<Backdrop> Backdrop::make(xcb_connection_t* connection, xcb_window_t window) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
  if (!attributes) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_visualtype_t* visual = nullptr;
  std::uint8_t depth = 0;
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0 && !visual; xcb_screen_next(&screen)) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem != 0 && !visual; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != attributes->visual) continue;
        visual = v.data;
        depth = d.data->depth;
        break;
      }
    }
  }
  if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000u ||
      visual->green_mask != 0x00ff00u || visual->blue_mask != 0x0000ffu) {
    return nullptr;
  }
  bool wholeWords = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
    if (f.data->depth == depth) wholeWords = f.data->bits_per_pixel == 32 && f.data->scanline_pad <= 32;
  }
  if (!wholeWords) return nullptr;
  // The server paints what comes into view from the background: an expose would only wake us for nothing.
  const std::uint32_t mask = attributes->your_event_mask & ~std::uint32_t{XCB_EVENT_MASK_EXPOSURE};
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
  const bool littleEndian = std::endian::native == std::endian::little;
  const bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  return std::unique_ptr<Backdrop>(new Backdrop(connection, window, depth, littleEndian != serverLittle));
}

Backdrop::Backdrop(xcb_connection_t* connection, xcb_window_t window, std::uint8_t depth, bool swap)
    : connection_(connection),
      window_(window),
      depth_(depth),
      swap_(swap),
      maxPixels_((std::size_t{xcb_get_maximum_request_length(connection)} * 4 - sizeof(xcb_put_image_request_t)) / 4) {}

Backdrop::~Backdrop() {
  // A window holds on to its background pixmap by itself.
  if (pixmap_ != 0) xcb_free_pixmap(connection_, pixmap_);
  if (gc_ != 0) xcb_free_gc(connection_, gc_);
}

bool Backdrop::reserve(int width, int height) {
  if (pixmap_ != 0 && width <= width_ && height <= height_) return false;
  width_ = std::clamp(width, 1, 32767);
  height_ = std::clamp(height, 1, 32767);
  const std::uint32_t old = pixmap_;
  pixmap_ = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, depth_, pixmap_, window_, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_));
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection_, gc_, pixmap_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  }
  xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, &pixmap_);
  if (old != 0) xcb_free_pixmap(connection_, old);
  return true;
}

void Backdrop::put(int x, int y, int width, int height, const std::uint32_t* pixels) {
  if (width <= 0 || height <= 0 || pixmap_ == 0) return;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (swap_) {
    swapped_.resize(count);
    std::transform(pixels, pixels + count, swapped_.begin(), [](std::uint32_t p) {
      return (p >> 24) | ((p >> 8) & 0xff00u) | ((p << 8) & 0xff0000u) | (p << 24);
    });
    pixels = swapped_.data();
  }
  xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                depth_, static_cast<std::uint32_t>(count * 4), reinterpret_cast<const std::uint8_t*>(pixels));
}

void Backdrop::show(int x, int y, int width, int height) const {
  // A zero width or height would mean "to the window's edge".
  if (width <= 0 || height <= 0) return;
  xcb_clear_area(connection_, 0, window_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

}  // namespace platform::qt::x11
