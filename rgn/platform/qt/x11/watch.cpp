#include "rgn/platform/qt/x11/watch.h"

#include <QCoreApplication>
#include <algorithm>
#include <span>
#include <utility>

#include "rgn/platform/qt/x11/press_window.h"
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

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

bool meet(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

Watch::Watch(Connection& connection, const WorkArea& workArea, std::function<void()> workAreaMayChange,
             std::function<void()> covered, Hints& hints, std::function<void()> windowManagerChanged,
             const Compositor& compositor, std::function<void()> compositorMayChange)
    : connection_(connection),
      workArea_(workArea),
      workAreaMayChange_(std::move(workAreaMayChange)),
      covered_(std::move(covered)),
      hints_(hints),
      windowManagerChanged_(std::move(windowManagerChanged)),
      compositor_(compositor),
      compositorMayChange_(std::move(compositorMayChange)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

Watch::~Watch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool Watch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7f;
  PressWindow::heard(event);
  // A window's own map, not that of another child of the root, which press windows hear of too.
  const bool ownMap = type == XCB_MAP_NOTIFY && reinterpret_cast<const xcb_map_notify_event_t*>(event)->event ==
                                                    reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
  if (type == XCB_PROPERTY_NOTIFY) {
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (workArea_.affects(change->window, change->atom)) workAreaMayChange_();
    if (hints_.heard(change->window, change->atom)) windowManagerChanged_();
  } else if (type == XCB_DESTROY_NOTIFY) {
    if (hints_.destroyed(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window)) windowManagerChanged_();
  } else if (ownMap || type == XCB_FOCUS_IN ||
             (type == XCB_VISIBILITY_NOTIFY &&
              reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->state != XCB_VISIBILITY_UNOBSCURED)) {
    // One of our windows shows, takes the keyboard once a window manager has framed and stacked
    // it, or is hidden in part.
    covered_();
  } else if (compositor_.changedHands(event)) {
    compositorMayChange_();
  }
  // Qt still handles every event.
  return false;
}

Watch::Stacking Watch::stacking(const std::unordered_set<std::uint32_t>& canvases,
                                const std::unordered_set<std::uint32_t>& ours) const {
  xcb_connection_t* c = connection_.get();
  const std::unordered_set<xcb_window_t> held = holders(connection_, ours);
  // The shown windows, bottom first, but override-redirect ones of others (menus and tooltips
  // come and go above everything) and those below the lowest canvas that are not ours.
  enum class Kind { Canvas, Ours, Other };
  std::vector<std::pair<xcb_window_t, Kind>> shown;
  bool seenCanvas = false;
  for (const TopLevel& t : topLevels(connection_)) {
    const bool canvas = canvases.count(t.window) != 0;
    const bool mine = held.count(t.window) || ours.count(t.window);
    seenCanvas = seenCanvas || canvas;
    if (!t.viewable || (!canvas && !mine && (!seenCanvas || t.overrideRedirect))) continue;
    shown.emplace_back(t.window, canvas ? Kind::Canvas : mine ? Kind::Ours : Kind::Other);
  }
  // A window covers another only where it reaches over it.
  std::vector<xcb_get_geometry_cookie_t> cookies;
  cookies.reserve(shown.size());
  for (const auto& [w, kind] : shown) cookies.push_back(xcb_get_geometry(c, w));
  std::vector<Box> boxes;
  boxes.reserve(shown.size());
  for (const auto& cookie : cookies) {
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, cookie, nullptr));
    const int edge = g ? 2 * g->border_width : 0;
    boxes.push_back(g ? Box{g->x, g->y, g->x + g->width + edge, g->y + g->height + edge} : Box{});
  }
  // Ours that stand under another's window are not the game's to lift.
  std::size_t others = 0;  // past the highest window of another
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].second == Kind::Other) others = i + 1;
  }
  Stacking out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const Kind over = shown[i].second, under = shown[j].second;
      // Ours stay above the canvases wherever they stand, as the game stacks them.
      if (over == Kind::Canvas && under == Kind::Ours && j >= others) out.oursBelow = true;
      if (over == Kind::Other && under == Kind::Canvas && meet(boxes[i], boxes[j])) {
        out.covering.push_back(shown[i].first);
        break;
      }
    }
  }
  return out;
}

void Watch::stackBelowOurs(const std::vector<std::uint32_t>& canvases,
                           const std::unordered_set<std::uint32_t>& ours) const {
  if (canvases.empty()) return;
  xcb_connection_t* c = connection_.get();
  const std::unordered_set<xcb_window_t> held = holders(connection_, ours);
  // The lowest of ours above every shown window of another's: ours that another's window covers stay covered.
  xcb_window_t ceiling = XCB_NONE;
  const std::unordered_set<std::uint32_t> mine(canvases.begin(), canvases.end());
  for (const TopLevel& t : topLevels(connection_)) {
    if (!t.viewable || mine.count(t.window)) continue;
    const bool isOurs = held.count(t.window) || ours.count(t.window);
    if (isOurs && ceiling == XCB_NONE) ceiling = t.window;
    if (!isOurs && !t.overrideRedirect) ceiling = XCB_NONE;
  }
  // From the top down, each just below the one above it.
  xcb_window_t above = ceiling;
  for (auto canvas = canvases.rbegin(); canvas != canvases.rend(); ++canvas) {
    if (above == XCB_NONE) {
      const std::uint32_t top = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(c, *canvas, XCB_CONFIG_WINDOW_STACK_MODE, &top);
    } else {
      const std::uint32_t values[] = {above, XCB_STACK_MODE_BELOW};
      xcb_configure_window(c, *canvas, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    above = *canvas;
  }
}

}  // namespace platform::qt::x11
