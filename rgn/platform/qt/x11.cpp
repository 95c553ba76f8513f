#include "rgn/platform/qt/x11.h"

#include <xcb/shape.h>

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::qt::x11 {
namespace {

std::int16_t toCoordinate(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

}  // namespace

xcb_connection_t* connection() {
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x ? x->connection() : nullptr;
}

std::vector<xcb_rectangle_t> rectangles(const Region& region, int dx, int dy, double scale) {
  std::vector<xcb_rectangle_t> out;
  for (const RECT& r : region.rects()) {
    // Edges are scaled, not sizes, so that neighbouring rectangles still meet.
    const std::int16_t x1 = toCoordinate((static_cast<double>(r.left) + dx) * scale);
    const std::int16_t y1 = toCoordinate((static_cast<double>(r.top) + dy) * scale);
    const std::int16_t x2 = toCoordinate((static_cast<double>(r.right) + dx) * scale);
    const std::int16_t y2 = toCoordinate((static_cast<double>(r.bottom) + dy) * scale);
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

void Hints::prepareForMap(xcb_window_t window, bool sticky) const {
  const xcb_atom_t states[] = {skipTaskbar_, skipPager_};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmState_, XCB_ATOM_ATOM, 32, 2, states);
  if (sticky) {
    const std::uint32_t allDesktops = 0xFFFFFFFFu;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmDesktop_, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
  }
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

}  // namespace platform::qt::x11
