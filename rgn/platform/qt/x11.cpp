/*
 * Speaks to the X server over xcb for what the Qt calls here don't cover: work areas, window
 * shapes, window manager hints, focus and a window's background pixels. Most requests are only
 * queued, and a method waits just where it needs a reply, so the order of calls is the order the
 * server works in. WorkArea gathers root and panel properties into a Desk, from which
 * primaryWorkArea picks a rectangle, and its affects tells which events call for another read.
 * Regions pass through rectangles before Hints sends them as shapes. Backdrop keeps a server-side
 * pixmap as the window's background: reserve makes room, put fills it, show brings it to the
 * screen.
 */
#include "rgn/platform/qt/x11.h"

#include <xcb/shape.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace platform::qt::x11 {
namespace {

// X carries positions as signed 16-bit values. Saturating keeps a far edge on its own side, where
// a bare cast would wrap 40000 round to -25536.
std::int16_t toCoordinate(long long v) { return static_cast<std::int16_t>(std::clamp(v, -32768LL, 32767LL)); }

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Only sends the question; the cookie has to go to cardinalsOf, which waits for the answer. The
// length counts 32-bit units, so a longer property is cut to its first 4096 values. As any type is
// accepted, the check of the format is left to the reader of the reply.
xcb_get_property_cookie_t askCardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

// Empty when the property is missing or not made of 32-bit values.
std::vector<std::uint32_t> cardinalsOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
  const PropertyReply reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, hence the division by 4. The values are copied out here because the
  // reply, and the memory first points into, is freed on return.
  return {first, first + xcb_get_property_value_length(reply.get()) / 4};
}

// Values as the X server sent them, kept far from overflow.
LONG value(std::uint32_t v) { return static_cast<LONG>(std::min<std::uint32_t>(v, 1U << 24)); }

// Turns position and size into edges, with right and bottom just outside the box, as the other
// rectangle helpers here expect.
RECT box(LONG x, LONG y, LONG width, LONG height) { return {x, y, x + width, y + height}; }

// Area shared by a and b, 0 when they merely touch. Both extents are tested before multiplying:
// boxes apart on both axes, such as 0 to 10 and 20 to 30 each way, give -10 and -10, whose product
// would pass for an overlap of 100. The extents are widened to long long so that the product of
// two large ones fits.
long long overlap(const RECT& a, const RECT& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The part of area on the primary monitor. When they share nothing the whole primary is returned,
// so a stale or odd area never yields an empty rectangle from a non-empty primary.
RECT within(const RECT& area, const RECT& primary) {
  const RECT cut{std::max(area.left, primary.left), std::max(area.top, primary.top),
                 std::min(area.right, primary.right), std::min(area.bottom, primary.bottom)};
  return cut.right > cut.left && cut.bottom > cut.top ? cut : primary;
}

bool isXwayland(xcb_connection_t* connection) {
  // Xwayland names its outputs so; from version 23 on it has an extension of its own as well.
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (std::any_of(screens.begin(), screens.end(), [](const QScreen* s) { return s->name().startsWith("XWAYLAND"); })) {
    return true;
  }
  const char name[] = "XWAYLAND";
  const auto cookie = xcb_query_extension(connection, sizeof name - 1, name);
  std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
      xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
  // A missing reply counts as not being Xwayland. The length sent above leaves out the terminating
  // zero, which is no part of an extension's name.
  return reply && reply->present;
}

// A compositing manager holds the selection _NET_WM_CM_S<n> of the screen it draws.
bool compositorRuns(xcb_connection_t* connection) {
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
  for (int n = 0; n < screens; ++n) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(n);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    // The atom was asked for with only-if-exists set, so the question creates nothing on the
    // server. No atom means no client has named this selection, and so it can have no owner.
    if (!atom || atom->atom == XCB_ATOM_NONE) continue;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    if (owner && owner->owner != XCB_NONE) return true;
  }
  return false;
}

}  // namespace

// nullptr before the application object exists and on platforms other than X, so callers can use
// it to tell whether they are on X. The connection stays Qt's and must not be closed by the
// caller.
xcb_connection_t* connection() {
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x ? x->connection() : nullptr;
}

// Makes the alpha follow opaque for a block of pixels whose corner is at (left, top) and whose
// rows are width pixels long without padding. Pixels inside a rectangle keep their colour and get
// full alpha; the others become 0, colour included. The rectangles that cross one row must come
// from left to right, as from leaves no way back to pixels already zeroed.
void keepOpaque(std::uint32_t* pixels, int left, int top, int width, int height,
                const std::vector<xcb_rectangle_t>& opaque) {
  for (int y = top; y < top + height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y - top) * width;
    int from = 0;  // the first pixel of the row not yet judged, from the left edge
    for (const xcb_rectangle_t& r : opaque) {
      if (y < r.y || y >= r.y + r.height) continue;
      // Both ends are clamped to the part of the row still open. With left 10, width 8 and a
      // rectangle from 12 to 15, x1 is 2 and x2 is 5: pixels 0 and 1 are zeroed, 2 to 4 made
      // opaque, and 5 to 7 zeroed by the fill after the loop.
      const int x1 = std::clamp(r.x - left, from, width), x2 = std::clamp(r.x + r.width - left, from, width);
      std::fill(row + from, row + x1, 0u);
      std::for_each(row + x1, row + x2, [](std::uint32_t& p) { p |= 0xff000000u; });
      from = x2;
    }
    std::fill(row + from, row + width, 0u);
  }
}

// Moves region by (dx, dy) in its own pixels first and scales afterwards, so the offset must not
// be in device pixels. pixman's order of rectangles is kept, which both changeBoundingShape and
// keepOpaque rely on.
std::vector<xcb_rectangle_t> rectangles(const Region& region, int dx, int dy, double scale) {
  std::vector<xcb_rectangle_t> out;
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(region.pixman()), &count);
  out.reserve(static_cast<std::size_t>(count));
  const double whole = std::round(scale);
  // Whole scales are worked out in integers. The upper bound keeps the product of a 32-bit edge
  // plus offset and the factor well within long long; other scales take the rounding path below.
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
      // At scale 1.5, boxes from 0 to 3 and from 3 to 6 get the edges 0, 5 and 9, so they are 5
      // and 4 wide and share an edge. Rounding each width of 4.5 by itself would give 5 and 5,
      // which overlap by a pixel.
      x1 = toCoordinate(std::lround((static_cast<double>(b.x1) + dx) * scale));
      y1 = toCoordinate(std::lround((static_cast<double>(b.y1) + dy) * scale));
      x2 = toCoordinate(std::lround((static_cast<double>(b.x2) + dx) * scale));
      y2 = toCoordinate(std::lround((static_cast<double>(b.y2) + dy) * scale));
    }
    // A thin box can vanish in rounding (at scale 0.5, 1 to 2 becomes 1 to 1), and one beyond the
    // 16-bit range has both edges clamped to the same value. Such boxes are dropped. The widest
    // that remains, 65535, still fits the unsigned size.
    if (x2 > x1 && y2 > y1) {
      out.push_back({x1, y1, static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)});
    }
  }
  return out;
}

// Takes the most exact source that is there: the per-monitor areas, then the shared area if there
// is one monitor at most, then the panels' struts. The shared area is a single rectangle for the
// whole desktop, so with several monitors it cannot tell which of them a panel stands on.
RECT primaryWorkArea(const Desk& desk) {
  const RECT& primary = desk.primary;
  if (desk.perMonitor) {
    const RECT* best = nullptr;
    for (const RECT& area : *desk.perMonitor) {
      // The area that covers most of the primary wins, and the first of equals stays. Starting
      // from 0 shuts out areas that don't touch the primary; if none does, the next source is
      // tried.
      if (overlap(area, primary) > (best ? overlap(*best, primary) : 0)) best = &area;
    }
    if (best) return within(*best, primary);
  }
  if (desk.monitors <= 1 && desk.shared) return within(*desk.shared, primary);
  RECT area = primary;
  const LONG w = desk.rootWidth, h = desk.rootHeight;
  for (const auto& s : desk.struts) {
    if (s.size() < 12) continue;
    // Each strut is a band along one edge of the root; it takes from the primary only where it lies on it.
    const auto v = [&](std::size_t i) { return value(s[i]); };
    // Values 0 to 3 are the depths at left, right, top and bottom; each following pair is the
    // band's first and last pixel along its edge, the last included, hence the + 1. On a 1920 by
    // 1080 root, a bottom strut of 40 from 0 to 1919 is the box (0, 1040) to (1920, 1080) and
    // moves area.bottom to 1040. Depths count from the root's edge, so of two panels on one edge
    // the deeper decides and they are not added up.
    if (v(0) > 0 && overlap(box(0, v(4), v(0), v(5) - v(4) + 1), primary)) area.left = std::max(area.left, v(0));
    if (v(1) > 0 && overlap(box(w - v(1), v(6), v(1), v(7) - v(6) + 1), primary)) {
      area.right = std::min(area.right, w - v(1));
    }
    if (v(2) > 0 && overlap(box(v(8), 0, v(9) - v(8) + 1, v(2)), primary)) area.top = std::max(area.top, v(2));
    if (v(3) > 0 && overlap(box(v(10), h - v(3), v(11) - v(10) + 1, v(3)), primary)) {
      area.bottom = std::min(area.bottom, h - v(3));
    }
  }
  // Struts that together leave nothing of the primary are disregarded as a whole.
  return area.right > area.left && area.bottom > area.top ? area : primary;
}

// connection_ has to be initialised before the atoms, because atom() sends its request over it.
// Each atom costs a round trip, so they are fetched once here and kept.
WorkArea::WorkArea(xcb_connection_t* connection)
    : connection_(connection),
      root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
      workArea_(atom("_NET_WORKAREA")),
      clientList_(atom("_NET_CLIENT_LIST")),
      currentDesktop_(atom("_NET_CURRENT_DESKTOP")),
      strut_(atom("_NET_WM_STRUT")),
      strutPartial_(atom("_NET_WM_STRUT_PARTIAL")) {
  // Added to what Qt listens for on the root, not put in its place.
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root_), nullptr), &std::free);
  const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection, root_, XCB_CW_EVENT_MASK, &mask);
}

// Creates the atom if the server lacks it. That way a property that a window manager or panel sets
// later still compares equal in affects.
xcb_atom_t WorkArea::atom(const char* name) const {
  const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Collects a fresh Desk and returns the work area of primary. The questions go out in two batches,
// since the second needs the answers of the first: the current desktop names the per-monitor
// property, and the client list names the windows to ask for struts. It also renews watched_ and
// perMonitor_, which affects compares events with, so it has to run once before affects can
// recognise a panel's change.
RECT WorkArea::read(const RECT& primary, int monitors) {
  Desk desk;
  desk.primary = primary;
  desk.monitors = monitors;
  // Asked together, answered together: one round trip for the root's news, one for the panels'.
  const auto geometryCookie = xcb_get_geometry(connection_, root_);
  const auto desktopCookie = askCardinals(connection_, root_, currentDesktop_);
  const auto sharedCookie = askCardinals(connection_, root_, workArea_);
  const auto clientsCookie = askCardinals(connection_, root_, clientList_);
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection_, geometryCookie, nullptr), &std::free);
  desk.rootWidth = geometry ? geometry->width : primary.right;
  desk.rootHeight = geometry ? geometry->height : primary.bottom;
  const auto current = cardinalsOf(connection_, desktopCookie);
  const int n = current.empty() ? 0 : static_cast<int>(current[0]);
  const auto shared = cardinalsOf(connection_, sharedCookie);
  // The shared list has four values for each desktop: desktop 2 reads values 8 to 11, and a list
  // of only 8 values leaves desk.shared unset. With no current desktop known, the first is taken.
  const auto index = static_cast<std::size_t>(n) * 4;
  if (shared.size() >= index + 4) {
    desk.shared =
        box(value(shared[index]), value(shared[index + 1]), value(shared[index + 2]), value(shared[index + 3]));
  }
  const auto clients = cardinalsOf(connection_, clientsCookie);

  // The property's name holds the desktop number, so a switch of desktop needs another atom. It is
  // kept between reads to save a round trip, and so that affects looks out for the right property.
  if (n != perMonitorDesktop_) {
    perMonitorDesktop_ = n;
    perMonitor_ = atom(("_GTK_WORKAREAS_D" + std::to_string(n)).c_str());
  }
  const auto perMonitorCookie = askCardinals(connection_, root_, perMonitor_);
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(clients.size());
  for (const std::uint32_t client : clients) {
    // The partial strut is first in the pair and the plain one second, as the loop over the
    // replies takes them. Sending all of them before waiting for any makes the cost one wait
    // rather than two for each client.
    cookies.emplace_back(askCardinals(connection_, client, strutPartial_), askCardinals(connection_, client, strut_));
  }
  const auto perMonitor = cardinalsOf(connection_, perMonitorCookie);
  if (perMonitor.size() >= 4) {
    desk.perMonitor.emplace();
    // Reads whole groups of four only; values left over at the end are ignored.
    for (std::size_t i = 0; i + 4 <= perMonitor.size(); i += 4) {
      desk.perMonitor->push_back(
          box(value(perMonitor[i]), value(perMonitor[i + 1]), value(perMonitor[i + 2]), value(perMonitor[i + 3])));
    }
  }
  std::unordered_set<xcb_window_t> panels;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto partial = cardinalsOf(connection_, cookies[i].first);
    const auto plain = cardinalsOf(connection_, cookies[i].second);
    // A plain strut has the four depths but no extent along the edge. It is widened to the
    // twelve-value form with bands from 0 to the longer side of the root, so it holds for the full
    // edge. An end past the shorter side does no harm, as a band is only tested for overlap with
    // the primary.
    if (partial.size() < 12 && plain.size() >= 4) {
      const auto wide = static_cast<std::uint32_t>(std::max(desk.rootWidth, desk.rootHeight));
      partial = {plain[0], plain[1], plain[2], plain[3], 0, wide, 0, wide, 0, wide, 0, wide};
    }
    if (partial.size() < 12) continue;
    desk.struts.push_back(std::move(partial));
    panels.insert(clients[i]);
  }
  // A panel that changes its struts says so on its own window.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  for (const xcb_window_t panel : panels) {
    // An event mask belongs to one client and one window, so this doesn't disturb the panel's own.
    // Panels watched since the last read are passed over to spare the request.
    if (!watched_.count(panel)) xcb_change_window_attributes(connection_, panel, XCB_CW_EVENT_MASK, &mask);
  }
  watched_ = std::move(panels);
  return primaryWorkArea(desk);
}

// Tells whether event may have changed the result of read, and so whether to call it again. The
// mask takes off the top bit of the type, which marks events sent by another client.
bool WorkArea::affects(const xcb_generic_event_t& event) const {
  if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
  if (change.window == root_) {
    return change.atom == workArea_ || change.atom == clientList_ || change.atom == currentDesktop_ ||
           change.atom == perMonitor_;
  }
  return watched_.count(change.window) && (change.atom == strut_ || change.atom == strutPartial_);
}

// As in WorkArea, connection_ must be initialised before the atoms. xwayland_ must come before
// compositing_, which reads it: Xwayland counts as composited without asking for selection owners.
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
      wmTakeFocus_(atom("WM_TAKE_FOCUS")),
      xwayland_(isXwayland(connection)),
      compositing_(xwayland_ || compositorRuns(connection)) {}

xcb_atom_t Hints::atom(const char* name) const {
  const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Replaces both shapes. The copy has to follow the change, as the server copies the bounding shape
// as it stands at that moment. An empty rects gives an empty shape, with nothing visible and no
// presses taken; to get the full rectangle back, use clearShape.
void Hints::setShape(xcb_window_t window, const std::vector<xcb_rectangle_t>& rects) const {
  changeBoundingShape(window, XCB_SHAPE_SO_SET, rects);
  inputFromBounding(window);
}

// Combines rects with the present bounding shape as op says, and leaves the input shape alone, so
// inputFromBounding has to follow where presses should match. The ordering flag is a promise to
// the server, which may refuse or misread rectangles in another order; pass them as rectangles
// returns them.
void Hints::changeBoundingShape(xcb_window_t window, xcb_shape_op_t op,
                                const std::vector<xcb_rectangle_t>& rects) const {
  // Our regions are pixman's, whose rectangles are y-x banded; moving and scaling keeps them so.
  xcb_shape_rectangles(connection_, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED, window, 0, 0,
                       static_cast<std::uint32_t>(rects.size()), rects.data());
}

void Hints::inputFromBounding(xcb_window_t window) const {
  xcb_shape_combine(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SK_BOUNDING, window, 0, 0, window);
}

// A mask of none takes the shape away, so the window is its plain rectangle again. The input shape
// is a copy and not a link, so it must be reset as well, or presses would still follow the old
// outline.
void Hints::clearShape(xcb_window_t window) const {
  for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
    xcb_shape_mask(connection_, XCB_SHAPE_SO_SET, kind, window, 0, 0, XCB_NONE);
  }
}

// Has to come before the map: a window manager reads these properties when it takes on the window,
// and afterwards expects changes of state as messages. The state list is replaced, so states set
// earlier are lost.
void Hints::prepareForMap(xcb_window_t window, Role role) const {
  // Sticky in the state as well: xfwm4 reads a desktop number set before the map as its last desktop.
  const xcb_atom_t states[] = {skipTaskbar_, skipPager_, sticky_};
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmState_, XCB_ATOM_ATOM, 32, 3, states);
  // A form leaves here without the hints against shadow and dimming. Its desktop number is deleted
  // so that one from an earlier use doesn't linger; deleting a property that isn't there is no
  // error.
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

// Takes WM_TAKE_FOCUS out of the window's protocols, so that the window manager no longer invites
// it to take the focus itself. The other protocols, such as the one for closing, are written back
// as they were. It edits the list it finds, so it must run after that list has been set; without a
// readable list nothing is changed.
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

// Gives a window with an alpha channel a fully transparent background, so areas the server clears
// before they are drawn don't flash in a solid colour. The depth has to be asked for, which makes
// this a round trip.
void Hints::clearWhereUndrawn(xcb_window_t window) const {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
  // Elsewhere no background is cheaper: nothing undrawn shows through a shape.
  if (!geometry || geometry->depth != 32) return;
  const std::uint32_t transparent = 0;
  xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &transparent);
}

// The setters above leave requests in xcb's buffer. Without a flush, or a later call that waits
// for a reply, they may stay there while the program is idle.
void Hints::flush() const { xcb_flush(connection_); }

bool Hints::windowManager() const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const auto cookie = xcb_get_property(connection_, 0, root, supportingWmCheck_, XCB_ATOM_WINDOW, 0, 1);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
  // Exactly one 32-bit window id must be there, 4 bytes; an absent property comes back with format
  // 0 and fails the test.
  return reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4;
}

// Asks the window manager to do the restacking, through a message to the root with the two masks
// under which window managers listen there. It is a request only: the order changes later or not
// at all, and without a window manager nobody acts on it.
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

// Lists the root's children from bottom to top, the order in which the server returns them. Under
// a window manager that adds frames, these are the frames and not the clients' own windows.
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
    // A window destroyed since the tree was read has no attributes and is left out. The indices
    // still agree, because there is one cookie for each child, in the same order.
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

// Besides a real window this can return none or the pointer-root value, which restoreFocus tells
// apart before it acts.
xcb_window_t Hints::inputFocus() const {
  std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> r(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
  return r ? r->focus : XCB_NONE;
}

// Gives the focus back to window only when no real window holds it now, so a window the user has
// turned to meanwhile keeps it. The values that name no window of their own are turned away first,
// for the old holder as for the present one.
void Hints::restoreFocus(xcb_window_t window) const {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  if (window == XCB_NONE || window == root || window == XCB_INPUT_FOCUS_POINTER_ROOT) return;
  const xcb_window_t now = inputFocus();
  if (now != XCB_NONE && now != root && now != XCB_INPUT_FOCUS_POINTER_ROOT) return;
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
      &std::free);
  // The server refuses the focus to a window that isn't viewable, so a hidden or destroyed one is
  // passed over.
  if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) return;
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

// Returns a Backdrop only if the window's pixels can be sent as 32-bit words with red, green and
// blue in the places checked below; otherwise nullptr, and the caller needs another way to draw.
// The window's event mask is changed only after all the checks, so a refusal leaves the window as
// it was.
std::unique_ptr<Backdrop> Backdrop::make(xcb_connection_t* connection, xcb_window_t window) {
  std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
  if (!attributes) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_visualtype_t* visual = nullptr;
  std::uint8_t depth = 0;
  // A visual doesn't carry its depth, so the search goes through each screen's depths and takes
  // the depth whose list holds the visual.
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
      visual->green_mask != 0x00ff00u || visual->blue_mask != 0x0000ffu || (depth != 24 && depth != 32)) {
    return nullptr;
  }
  bool wholeWords = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
    // With 32 bits to a pixel and padding to 32 bits at most, rows have no gaps between them. put
    // counts on that when it sends width times height words in one piece.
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

// maxPixels_ is how many pixels fit in one put. The server's limit counts 4-byte units: a limit of
// 65535 is 262140 bytes, and less the 24 of the request's header it leaves 65529 pixels.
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

// Makes the pixmap at least width by height and never shrinks it. True means it was made for the
// first time and holds nothing yet, so everything must be put; false means the earlier pixels are
// still there. After growth the added margin is undefined until it is put.
bool Backdrop::reserve(int width, int height) {
  if (pixmap_ != 0 && width <= width_ && height <= height_) return false;
  const std::uint32_t old = pixmap_;
  const int oldWidth = width_, oldHeight = height_;
  // A window that grows a step at a time gets room for a few steps more in that direction.
  const auto grow = [&](int wanted, int had) {
    // With 800 had and 810 wanted it takes 1200, so the next small steps need no new pixmap; 1300
    // wanted would give 1300. The first size is taken as it is, and a direction that doesn't grow
    // keeps its old size.
    return old != 0 && wanted > had ? std::max(wanted, had + had / 2) : wanted;
  };
  width_ = std::clamp(std::max(grow(width, oldWidth), oldWidth), 1, 32767);
  height_ = std::clamp(std::max(grow(height, oldHeight), oldHeight), 1, 32767);
  pixmap_ = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, depth_, pixmap_, window_, static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_));
  if (gc_ == 0) {
    gc_ = xcb_generate_id(connection_);
    const std::uint32_t noExposures = 0;
    // Without this setting the server would answer each copy below with an event. One context
    // serves every later pixmap, as they all have the same depth and root.
    xcb_create_gc(connection_, gc_, pixmap_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  }
  // The pixels put so far stay where they were, on the server.
  if (old != 0) {
    xcb_copy_area(connection_, old, pixmap_, gc_, 0, 0, 0, 0, static_cast<std::uint16_t>(oldWidth),
                  static_cast<std::uint16_t>(oldHeight));
  }
  // The window gets the new pixmap before the old one is freed. This alone repaints nothing; the
  // screen changes with show or when the server next paints the background.
  xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, &pixmap_);
  if (old != 0) xcb_free_pixmap(connection_, old);
  return old == 0;
}

// Writes into the pixmap only, so show must follow for the change to be seen. pixels holds rows of
// exactly width words. It goes out as a single request, so a block may have no more than
// maxPixels_ pixels; larger ones are for the caller to split.
void Backdrop::put(int x, int y, int width, int height, const std::uint32_t* pixels) {
  if (width <= 0 || height <= 0 || pixmap_ == 0) return;
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (swap_) {
    swapped_.resize(count);
    std::transform(pixels, pixels + count, swapped_.begin(), [](std::uint32_t p) {
      // Reverses the four bytes for a server of the other byte order: 0x11223344 becomes
      // 0x44332211. The result goes into a buffer kept between calls, and the caller's pixels stay
      // untouched.
      return (p >> 24) | ((p >> 8) & 0xff00u) | ((p << 8) & 0xff0000u) | (p << 24);
    });
    pixels = swapped_.data();
  }
  xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0,
                depth_, static_cast<std::uint32_t>(count * 4), reinterpret_cast<const std::uint8_t*>(pixels));
}

// Has the server repaint the rectangle from the background pixmap, without sending an expose. The
// pixmap starts at the window's corner, so the coordinates are the same as in put, which must come
// first.
void Backdrop::show(int x, int y, int width, int height) const {
  // A zero width or height would mean "to the window's edge".
  if (width <= 0 || height <= 0) return;
  xcb_clear_area(connection_, 0, window_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                 static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

}  // namespace platform::qt::x11
