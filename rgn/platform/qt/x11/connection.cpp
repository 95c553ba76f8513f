/*
 * Wraps the X connection that Qt already holds, caching interned atoms and the root window, and
 * adds window queries on top of it. The wrapper is built when first asked for and rebuilt when
 * Qt's connection differs. Separately, a second connection can be opened and held by an owning
 * pointer, whose deleter closes it.
 */
#include "rgn/platform/qt/x11/connection.h"

#include <QGuiApplication>
#include <optional>
#include <vector>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {

Connection::Connection(xcb_connection_t* connection)
    : connection_(connection), root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root) {}

xcb_atom_t Connection::atom(const std::string& name) {
  const auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
  // The 0 makes the server create a missing atom, so a name nobody has used yet still gets a value
  // to cache.
  const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  // A name the server could not intern is asked again next time.
  if (!reply) return XCB_ATOM_NONE;
  return atoms_.emplace(name, reply->atom).first->second;
}

Connection* qtConnection() {
  auto* x = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x || !x->connection()) return nullptr;
  // Qt keeps one connection for the application's life; a new application starts afresh.
  static std::optional<Connection> connection;
  if (!connection || connection->get() != x->connection()) connection.emplace(x->connection());
  return &*connection;
}

void listenFor(Connection& connection, xcb_window_t window, std::uint32_t events) {
  xcb_connection_t* c = connection.get();
  const Reply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!attributes) return;
  // Setting the mask replaces this client's whole selection on the window, so the events already
  // selected, Qt's among them, are merged in first.
  const std::uint32_t mask = attributes->your_event_mask | events;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

// Maps each window to its ancestor directly below the root, or to itself when it is there already.
// With 3 inside 5 inside 7 inside the root, {3} climbs to 5, then 7, and gives {7}; windows
// sharing an ancestor give one entry.
std::unordered_set<xcb_window_t> holders(Connection& connection, const std::unordered_set<std::uint32_t>& windows) {
  xcb_connection_t* c = connection.get();
  std::unordered_set<xcb_window_t> out;
  std::vector<xcb_window_t> climbing(windows.begin(), windows.end());
  // A level at a time, all the windows together.
  while (!climbing.empty()) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(climbing.size());
    // All requests go out before the first reply is awaited, so a level costs about one round trip
    // however many windows it has.
    for (const xcb_window_t w : climbing) cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> next;
    for (std::size_t i = 0; i < climbing.size(); ++i) {
      const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, cookies[i], nullptr));
      // A window destroyed meanwhile, or the root itself, drops out here.
      if (!tree || tree->parent == XCB_NONE) continue;
      if (tree->parent == connection.root()) {
        out.insert(climbing[i]);
      } else {
        next.push_back(tree->parent);
      }
    }
    climbing = std::move(next);
  }
  return out;
}

void flush(Connection& connection) { xcb_flush(connection.get()); }

class Probe {
 public:
  explicit Probe(xcb_connection_t* connection) : connection_(connection) {}
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() { xcb_disconnect(connection_); }

 private:
  xcb_connection_t* connection_;
};

// Defined where Probe is complete, since the header only declares it.
void ProbeEnd::operator()(Probe* probe) const { delete probe; }

std::unique_ptr<Probe, ProbeEnd> probeDisplay() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    // xcb_connect returns an object even on failure, and it must still be released.
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<Probe, ProbeEnd>(new Probe(connection));
}

}  // namespace platform::qt::x11
