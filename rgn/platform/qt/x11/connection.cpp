#include "rgn/platform/qt/x11/connection.h"

#include <QGuiApplication>
#include <optional>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {

Connection::Connection(xcb_connection_t* connection)
    : connection_(connection), root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root) {}

xcb_atom_t Connection::atom(const std::string& name) {
  const auto found = atoms_.find(name);
  if (found != atoms_.end()) return found->second;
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

void flush(Connection& connection) { xcb_flush(connection.get()); }

bool displayAccepts() {
  xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(probe) == 0;
  xcb_disconnect(probe);
  return ok;
}

}  // namespace platform::qt::x11
