#include "rgn/platform/qt/x11/watch.h"

#include <QCoreApplication>
#include <span>
#include <utility>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

struct TopLevel {
  xcb_window_t window;
  bool viewable;
  bool overrideRedirect;
};

// The root's children, bottom first.
std::vector<TopLevel> topLevels(Connection& connection) {
  xcb_connection_t* c = connection.get();
  const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
  std::vector<TopLevel> out;
  if (!tree) return out;
  const std::span children(xcb_query_tree_children(tree.get()),
                           static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
  std::vector<xcb_get_window_attributes_cookie_t> cookies;
  cookies.reserve(children.size());
  for (const xcb_window_t w : children) cookies.push_back(xcb_get_window_attributes(c, w));
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookies[i], nullptr));
    if (a) out.push_back({children[i], a->map_state == XCB_MAP_STATE_VIEWABLE, a->override_redirect != 0});
  }
  return out;
}

}  // namespace

Watch::Watch(Connection& connection, const WorkArea& workArea, std::function<void()> workAreaMayChange,
             std::function<void()> covered)
    : connection_(connection),
      workArea_(workArea),
      workAreaMayChange_(std::move(workAreaMayChange)),
      covered_(std::move(covered)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

Watch::~Watch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool Watch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (workArea_.affects(change->window, change->atom)) workAreaMayChange_();
  } else if (type == XCB_VISIBILITY_NOTIFY &&
             reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->state != XCB_VISIBILITY_UNOBSCURED) {
    covered_();
  }
  // Qt still handles every event.
  return false;
}

std::vector<std::uint32_t> Watch::covering(const std::unordered_set<std::uint32_t>& game,
                                           const std::unordered_set<std::uint32_t>& ours) const {
  std::vector<std::uint32_t> out;
  bool seenGame = false;
  for (const TopLevel& t : topLevels(connection_)) {
    if (game.count(t.window)) seenGame = true;
    if (seenGame && t.viewable && !t.overrideRedirect && !ours.count(t.window)) out.push_back(t.window);
  }
  return out;
}

}  // namespace platform::qt::x11
