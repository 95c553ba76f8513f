#include "rgn/platform/qt/x11/backdrop.h"

#include <algorithm>
#include <bit>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

struct Visual {
  const xcb_visualtype_t* type = nullptr;
  std::uint8_t depth = 0;
};

Visual findVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
  for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem != 0; xcb_depth_next(&d)) {
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id == id) return {v.data, d.data->depth};
      }
    }
  }
  return {};
}

// 0xRRGGBB in the low bits of whole 32-bit words, with or without alpha above.
bool takesOurPixels(const xcb_setup_t* setup, const Visual& visual) {
  const xcb_visualtype_t* v = visual.type;
  if (!v || v->_class != XCB_VISUAL_CLASS_TRUE_COLOR || v->red_mask != 0xff0000u || v->green_mask != 0x00ff00u ||
      v->blue_mask != 0x0000ffu || (visual.depth != 24 && visual.depth != 32)) {
    return false;
  }
  bool wholeWords = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
    if (f.data->depth == visual.depth) wholeWords = f.data->bits_per_pixel == 32 && f.data->scanline_pad <= 32;
  }
  return wholeWords;
}

}  // namespace

void keepOpaque(std::uint32_t* pixels, int left, int top, int width, int height, const std::vector<RECT>& opaque) {
  // Banded, the rectangles' bottoms never fall: those of a row are found, not looked through.
  auto band = opaque.begin();
  for (int y = top; y < top + height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y - top) * width;
    int from = 0;  // the first pixel of the row not yet judged, from the left edge
    band = std::partition_point(band, opaque.end(), [y](const RECT& r) { return r.bottom <= y; });
    for (auto r = band; r != opaque.end() && r->top <= y; ++r) {
      const int x1 = std::clamp(r->left - left, from, width), x2 = std::clamp(r->right - left, from, width);
      std::fill(row + from, row + x1, 0u);
      std::for_each(row + x1, row + x2, [](std::uint32_t& p) { p |= 0xff000000u; });
      from = x2;
    }
    std::fill(row + from, row + width, 0u);
  }
}

std::unique_ptr<Backdrop> Backdrop::make(Connection& connection, std::uint32_t window) {
  xcb_connection_t* c = connection.get();
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const Visual visual = findVisual(setup, attributes->visual);
  if (!takesOurPixels(setup, visual)) return nullptr;
  // The server paints what comes into view from the background: an expose would only wake us for nothing.
  const std::uint32_t mask = attributes->your_event_mask & ~std::uint32_t{XCB_EVENT_MASK_EXPOSURE};
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
  const bool littleEndian = std::endian::native == std::endian::little;
  const bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  return std::unique_ptr<Backdrop>(new Backdrop(connection, window, visual.depth, littleEndian != serverLittle));
}

Backdrop::Backdrop(Connection& connection, std::uint32_t window, std::uint8_t depth, bool swap)
    : connection_(connection),
      window_(window),
      depth_(depth),
      swap_(swap),
      maxPixels_((std::size_t{xcb_get_maximum_request_length(connection.get())} * 4 - sizeof(xcb_put_image_request_t)) /
                 4) {}

Backdrop::~Backdrop() {
  // A window holds on to its background pixmap by itself.
  if (pixmap_ != 0) xcb_free_pixmap(connection_.get(), pixmap_);
  if (gc_ != 0) xcb_free_gc(connection_.get(), gc_);
}

bool Backdrop::reserve(int width, int height) {
  if (pixmap_ != 0 && width <= width_ && height <= height_) return false;
  xcb_connection_t* c = connection_.get();
  const std::uint32_t old = pixmap_;
  const int oldWidth = width_, oldHeight = height_;
  // A window that grows a step at a time gets room for a few steps more in that direction.
  const auto grow = [&](int wanted, int had) {
    return old != 0 && wanted > had ? std::max(wanted, had + had / 2) : wanted;
  };
  width_ = std::clamp(std::max(grow(width, oldWidth), oldWidth), 1, 32767);
  height_ = std::clamp(std::max(grow(height, oldHeight), oldHeight), 1, 32767);
  pixmap_ = xcb_generate_id(c);
  xcb_create_pixmap(c, depth_, pixmap_, window_, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_));
  if (gc_ == 0) {
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc_, pixmap_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  }
  // What no pixels were put in yet shows nothing, should it come into view before they are.
  clear(0, 0, width_, height_);
  // The pixels put so far stay where they were, on the server.
  if (old != 0) {
    xcb_copy_area(c, old, pixmap_, gc_, 0, 0, 0, 0, static_cast<std::uint16_t>(oldWidth),
                  static_cast<std::uint16_t>(oldHeight));
  }
  xcb_change_window_attributes(c, window_, XCB_CW_BACK_PIXMAP, &pixmap_);
  if (old != 0) xcb_free_pixmap(c, old);
  return old == 0;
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
  xcb_put_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                depth_, static_cast<std::uint32_t>(count * 4), reinterpret_cast<const std::uint8_t*>(pixels));
}

void Backdrop::clear(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0 || pixmap_ == 0) return;
  // The graphics context's foreground is 0, as X makes it.
  const xcb_rectangle_t area{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  xcb_poly_fill_rectangle(connection_.get(), pixmap_, gc_, 1, &area);
}

void Backdrop::show(int x, int y, int width, int height) const {
  // A zero width or height would mean "to the window's edge".
  if (width <= 0 || height <= 0) return;
  xcb_clear_area(connection_.get(), 0, window_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

}  // namespace platform::qt::x11
