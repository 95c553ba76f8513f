/*
 * Works out how much of the primary monitor the desktop's panels leave free. read() fills a Desk
 * in two batches of requests: readRoot() goes first, because the current desktop's number names
 * the per-monitor property and the client list says which windows readPanels() has to ask.
 * primaryWorkArea() then chooses among these sources without talking to the server. Both batches
 * also leave state behind, the per-monitor atom and the set of watched panels, and affects()
 * judges later property changes by what the last read found.
 */
#include "rgn/platform/qt/x11/work_area.h"

#include <algorithm>
#include <string>
#include <utility>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

// Only sends the request; cardinalsOf() waits for the answer, so several can be under way at once.
// The limit counts 32-bit units: 4096 values at most, and a longer list is cut there.
xcb_get_property_cookie_t askCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

// Empty when the property is missing or not made of 32-bit values.
std::vector<std::uint32_t> cardinalsOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 values come as 48.
  return {first, first + xcb_get_property_value_length(reply.get()) / 4};
}

// Values as the X server sent them, kept far from overflow.
LONG value(std::uint32_t v) { return static_cast<LONG>(std::min<std::uint32_t>(v, 1U << 24)); }

// Right and bottom lie just past the area: a height of 1050 from y = 30 gives a bottom of 1080.
RECT box(LONG x, LONG y, LONG width, LONG height) { return {x, y, x + width, y + height}; }

// Rectangles of four values each, as the work area properties hold them.
std::vector<RECT> boxes(const std::vector<std::uint32_t>& values) {
  std::vector<RECT> out;
  // Values left over after the last full four are ignored: ten values make two rectangles.
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
    out.push_back(box(value(values[i]), value(values[i + 1]), value(values[i + 2]), value(values[i + 3])));
  }
  return out;
}

// The shared area in pixels, 0 when the two only touch. The sides are long long so that their
// product has room.
long long overlap(const RECT& a, const RECT& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Falls back to the whole primary when the two do not meet, so a stale or foreign area cannot give
// an empty result.
RECT within(const RECT& area, const RECT& primary) {
  const RECT cut{std::max(area.left, primary.left), std::max(area.top, primary.top),
                 std::min(area.right, primary.right), std::min(area.bottom, primary.bottom)};
  return cut.right > cut.left && cut.bottom > cut.top ? cut : primary;
}

// The primary less one strut, a band along one edge of the root: it takes from the primary only where it lies on it.
void takeStrut(RECT& area, const std::vector<std::uint32_t>& s, const RECT& primary, LONG w, LONG h) {
  // Values 0 to 3 are the depths from the root's left, right, top and bottom edges; 4 to 11 are
  // the start and end of each band in that order. The end is included, hence the + 1 below.
  const auto v = [&](std::size_t i) { return value(s[i]); };
  if (v(0) > 0 && overlap(box(0, v(4), v(0), v(5) - v(4) + 1), primary)) area.left = std::max(area.left, v(0));
  if (v(1) > 0 && overlap(box(w - v(1), v(6), v(1), v(7) - v(6) + 1), primary)) {
    area.right = std::min(area.right, w - v(1));
  }
  if (v(2) > 0 && overlap(box(v(8), 0, v(9) - v(8) + 1, v(2)), primary)) area.top = std::max(area.top, v(2));
  // Depth counts from the root's edge, not the primary's. With a root 2160 high and a primary
  // ending at 1080, a panel 40 high at the primary's bottom has a strut of 1120, and 2160 - 1120
  // puts the new bottom at 1040.
  if (v(3) > 0 && overlap(box(v(10), h - v(3), v(11) - v(10) + 1, v(3)), primary)) {
    area.bottom = std::min(area.bottom, h - v(3));
  }
}

// A panel's _NET_WM_STRUT_PARTIAL, or its _NET_WM_STRUT widened to the whole root; empty when it has neither.
std::vector<std::uint32_t> strutOf(std::vector<std::uint32_t> partial, const std::vector<std::uint32_t>& plain,
                                   std::uint32_t wide) {
  if (partial.size() >= 12) return partial;
  if (plain.size() < 4) return {};
  // Sides with a depth of 0 stay in the list; takeStrut() passes over them.
  return {plain[0], plain[1], plain[2], plain[3], 0, wide, 0, wide, 0, wide, 0, wide};
}

}  // namespace

// Takes the most exact source there is: the areas per monitor, then the shared area, then the
// struts.
RECT primaryWorkArea(const Desk& desk) {
  const RECT& primary = desk.primary;
  if (desk.perMonitor) {
    const RECT* best = nullptr;
    for (const RECT& area : *desk.perMonitor) {
      // Starting from 0, an area that misses the primary is never chosen; when none meets it, the
      // sources below decide.
      if (overlap(area, primary) > (best ? overlap(*best, primary) : 0)) best = &area;
    }
    if (best) return within(*best, primary);
  }
  // The shared area is a single rectangle for the whole desktop, so it is used only where there is
  // no second monitor.
  if (desk.monitors <= 1 && desk.shared) return within(*desk.shared, primary);
  RECT area = primary;
  for (const auto& s : desk.struts) {
    if (s.size() >= 12) takeStrut(area, s, primary, desk.rootWidth, desk.rootHeight);
  }
  // Struts that together leave nothing give the whole primary instead.
  return area.right > area.left && area.bottom > area.top ? area : primary;
}

WorkArea::WorkArea(Connection& connection)
    : connection_(connection),
      workArea_(connection.atom("_NET_WORKAREA")),
      clientList_(connection.atom("_NET_CLIENT_LIST")),
      currentDesktop_(connection.atom("_NET_CURRENT_DESKTOP")),
      strut_(connection.atom("_NET_WM_STRUT")),
      strutPartial_(connection.atom("_NET_WM_STRUT_PARTIAL")) {
  // Changes of the root's properties reach affects() only if the server is asked to report them.
  listenFor(connection, connection.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
}

RECT WorkArea::read(const RECT& primary, int monitors) {
  Desk desk;
  desk.primary = primary;
  desk.monitors = monitors;
  const std::vector<std::uint32_t> clients = readRoot(desk);
  readPanels(desk, clients);
  return primaryWorkArea(desk);
}

std::vector<std::uint32_t> WorkArea::readRoot(Desk& desk) {
  xcb_connection_t* c = connection_.get();
  const xcb_window_t root = connection_.root();
  // Asked together, answered together.
  const auto geometryCookie = xcb_get_geometry(c, root);
  const auto desktopCookie = askCardinals(c, root, currentDesktop_);
  const auto sharedCookie = askCardinals(c, root, workArea_);
  const auto clientsCookie = askCardinals(c, root, clientList_);
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
  // Without an answer the root is taken to end where the primary does.
  desk.rootWidth = geometry ? geometry->width : desk.primary.right;
  desk.rootHeight = geometry ? geometry->height : desk.primary.bottom;
  const auto current = cardinalsOf(c, desktopCookie);
  const int n = current.empty() ? 0 : static_cast<int>(current[0]);
  const auto shared = cardinalsOf(c, sharedCookie);
  const auto index = static_cast<std::size_t>(n) * 4;
  // Four values a desktop: desktop 2 starts at index 8 and needs 12 values. A shorter list leaves
  // the shared area unset.
  if (shared.size() >= index + 4) {
    desk.shared =
        box(value(shared[index]), value(shared[index + 1]), value(shared[index + 2]), value(shared[index + 3]));
  }
  auto clients = cardinalsOf(c, clientsCookie);
  // The name carries the desktop's number, such as _GTK_WORKAREAS_D1, so the atom is looked up
  // anew at each read.
  perMonitor_ = connection_.atom("_GTK_WORKAREAS_D" + std::to_string(n));
  return clients;
}

void WorkArea::readPanels(Desk& desk, const std::vector<std::uint32_t>& clients) {
  xcb_connection_t* c = connection_.get();
  // The current desktop's areas per monitor go with the panels' struts, in the same round trip.
  const auto perMonitorCookie = askCardinals(c, connection_.root(), perMonitor_);
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(clients.size());
  for (const std::uint32_t client : clients) {
    cookies.emplace_back(askCardinals(c, client, strutPartial_), askCardinals(c, client, strut_));
  }
  const auto perMonitor = cardinalsOf(c, perMonitorCookie);
  if (perMonitor.size() >= 4) desk.perMonitor = boxes(perMonitor);
  const auto wide = static_cast<std::uint32_t>(std::max(desk.rootWidth, desk.rootHeight));
  std::unordered_set<std::uint32_t> panels;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    // A client that went since the list was read gives no answer and counts as one without struts.
    auto partial = cardinalsOf(c, cookies[i].first);
    auto strut = strutOf(std::move(partial), cardinalsOf(c, cookies[i].second), wide);
    if (strut.empty()) continue;
    desk.struts.push_back(std::move(strut));
    panels.insert(clients[i]);
  }
  // A panel that changes its struts says so on its own window.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (const std::uint32_t panel : panels) {
    // Panels found by the previous read have been asked already.
    if (!watched_.count(panel)) xcb_change_window_attributes(c, panel, XCB_CW_EVENT_MASK, &mask);
  }
  // A window that no longer has a strut drops out here, and affects() then ignores what it still
  // reports.
  watched_ = std::move(panels);
}

// A switch of desktop counts as a change too, since it decides which areas apply.
bool WorkArea::affects(std::uint32_t window, std::uint32_t property) const {
  if (window == connection_.root()) {
    return property == workArea_ || property == clientList_ || property == currentDesktop_ || property == perMonitor_;
  }
  return watched_.count(window) && (property == strut_ || property == strutPartial_);
}

}  // namespace platform::qt::x11
