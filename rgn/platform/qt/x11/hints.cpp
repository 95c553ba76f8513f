#include "rgn/platform/qt/x11/hints.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

bool isXwayland(xcb_connection_t* connection) {
  // Xwayland names its outputs so; from version 23 on it has an extension of its own as well.
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (std::any_of(screens.begin(), screens.end(), [](const QScreen* s) { return s->name().startsWith("XWAYLAND"); })) {
    return true;
  }
  const char name[] = "XWAYLAND";
  const auto cookie = xcb_query_extension(connection, sizeof name - 1, name);
  const Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(connection, cookie, nullptr));
  return reply && reply->present;
}

// A compositing manager holds the selection _NET_WM_CM_S<n> of the screen it draws.
bool compositorRuns(xcb_connection_t* connection) {
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
  for (int n = 0; n < screens; ++n) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(n);
    // Only if it exists: no atom, no owner. Not kept, as an owner may come later.
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) continue;
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    if (owner && owner->owner != XCB_NONE) return true;
  }
  return false;
}

Reply<xcb_get_window_attributes_reply_t> attributesOf(xcb_connection_t* connection, xcb_window_t window) {
  return Reply<xcb_get_window_attributes_reply_t>(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
}

bool nowhere(xcb_window_t window, xcb_window_t root) {
  return window == XCB_NONE || window == root || window == XCB_INPUT_FOCUS_POINTER_ROOT;
}

}  // namespace

Hints::Hints(Connection& connection)
    : connection_(connection),
      netWmState_(connection.atom("_NET_WM_STATE")),
      skipTaskbar_(connection.atom("_NET_WM_STATE_SKIP_TASKBAR")),
      skipPager_(connection.atom("_NET_WM_STATE_SKIP_PAGER")),
      netWmDesktop_(connection.atom("_NET_WM_DESKTOP")),
      sticky_(connection.atom("_NET_WM_STATE_STICKY")),
      comptonShadow_(connection.atom("_COMPTON_SHADOW")),
      opacity_(connection.atom("_NET_WM_WINDOW_OPACITY")),
      frameExtents_(connection.atom("_GTK_FRAME_EXTENTS")),
      supportingWmCheck_(connection.atom("_NET_SUPPORTING_WM_CHECK")),
      restackWindow_(connection.atom("_NET_RESTACK_WINDOW")),
      wmProtocols_(connection.atom("WM_PROTOCOLS")),
      wmTakeFocus_(connection.atom("WM_TAKE_FOCUS")),
      xwayland_(isXwayland(connection.get())),
      compositing_(xwayland_ || compositorRuns(connection.get())),
      windowManager_(readWindowManager()) {}

void Hints::prepareForMap(std::uint32_t window, Role role) const {
  xcb_connection_t* c = connection_.get();
  // Sticky in the state as well: xfwm4 reads a desktop number set before the map as its last desktop.
  const xcb_atom_t states[] = {skipTaskbar_, skipPager_, sticky_};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmState_, XCB_ATOM_ATOM, 32, 3, states);
  if (role == Role::Form) {
    xcb_delete_property(c, window, netWmDesktop_);
    return;
  }
  const std::uint32_t allDesktops = 0xFFFFFFFFu;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmDesktop_, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
  avoidShadow(window);
}

void Hints::avoidShadow(std::uint32_t window) const {
  xcb_connection_t* c = connection_.get();
  // Compositors would otherwise shadow the window's rectangle and dim it, since it never has the
  // focus. picom reads the shadow hint on the window manager's frame only; frame extents of
  // our own, all zero, are what its usual configuration and mutter leave unshadowed.
  const std::uint32_t noShadow = 0, opaque = 0xFFFFFFFFu;
  const std::uint32_t noExtents[] = {0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, comptonShadow_, XCB_ATOM_CARDINAL, 32, 1, &noShadow);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, opacity_, XCB_ATOM_CARDINAL, 32, 1, &opaque);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, frameExtents_, XCB_ATOM_CARDINAL, 32, 4, noExtents);
}

void Hints::refuseFocus(std::uint32_t window) const {
  xcb_connection_t* c = connection_.get();
  const auto cookie = xcb_get_property(c, 0, window, wmProtocols_, XCB_ATOM_ATOM, 0, 64);
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->format != 32) return;
  const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  std::vector<xcb_atom_t> kept(first, first + xcb_get_property_value_length(reply.get()) / 4);
  std::erase(kept, wmTakeFocus_);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmProtocols_, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(kept.size()), kept.data());
}

void Hints::clearWhereUndrawn(std::uint32_t window) const {
  xcb_connection_t* c = connection_.get();
  const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  // Elsewhere no background is cheaper: nothing undrawn shows through a shape.
  if (!geometry || geometry->depth != 32) return;
  const std::uint32_t transparent = 0;
  xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &transparent);
}

bool Hints::readWindowManager() {
  xcb_connection_t* c = connection_.get();
  const auto named = [&](xcb_window_t window) -> xcb_window_t {
    const auto cookie = xcb_get_property(c, 0, window, supportingWmCheck_, XCB_ATOM_WINDOW, 0, 1);
    // A check window that is gone answers with an error, kept here rather than told to Qt.
    xcb_generic_error_t* error = nullptr;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, &error));
    std::free(error);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  };
  const xcb_window_t check = named(connection_.root());
  // The window names itself, as the root names it; one left behind by a window manager that ended is gone.
  const bool runs = check != XCB_NONE && named(check) == check;
  if (runs && check != checkWindow_) {
    // Its end says that the window manager ended, even one that leaves the root's property behind.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, check, XCB_CW_EVENT_MASK, &mask);
  }
  checkWindow_ = runs ? check : XCB_NONE;
  leavesUnmanagedBetween_ = false;
  if (runs) {
    const auto cookie =
        xcb_get_property(c, 0, check, connection_.atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    const std::string name = reply ? std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                                 static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))
                                   : std::string();
    for (const char* known : {"Openbox", "Fluxbox", "Xfwm4"}) {
      if (name == known) leavesUnmanagedBetween_ = true;
    }
  }
  return runs;
}

bool Hints::heard(std::uint32_t window, std::uint32_t atom) {
  if (window != connection_.root() || atom != supportingWmCheck_) return false;
  const bool was = windowManager_;
  windowManager_ = readWindowManager();
  return windowManager_ != was;
}

bool Hints::destroyed(std::uint32_t window) {
  if (window != checkWindow_ || window == XCB_NONE) return false;
  const bool was = windowManager_;
  windowManager_ = readWindowManager();
  return windowManager_ != was;
}

void Hints::restackAbove(std::uint32_t window, std::uint32_t sibling) const {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = restackWindow_;
  message.data.data32[0] = 2;  // from a pager
  message.data.data32[1] = sibling;
  message.data.data32[2] = XCB_STACK_MODE_ABOVE;
  xcb_send_event(connection_.get(), 0, connection_.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
}

void Hints::watchVisibility(std::uint32_t window) const {
  listenFor(connection_, window, XCB_EVENT_MASK_VISIBILITY_CHANGE);
}

std::uint32_t Hints::inputFocus() const {
  xcb_connection_t* c = connection_.get();
  const Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return reply ? reply->focus : XCB_NONE;
}

void Hints::restoreFocus(std::uint32_t window) const {
  xcb_connection_t* c = connection_.get();
  if (nowhere(window, connection_.root()) || !nowhere(inputFocus(), connection_.root())) return;
  const auto attributes = attributesOf(c, window);
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace platform::qt::x11
