// What the files of x11/ share, and only they include: xcb itself, the one
// owner of its replies, and the connection with the atoms interned on it.
#pragma once

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt::x11 {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
// xcb hands each reply over in memory of malloc's.
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

class Connection {
 public:
  explicit Connection(xcb_connection_t* connection);

  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return root_; }
  // Each name costs a round trip the first time only.
  xcb_atom_t atom(const std::string& name);

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

// The events of window that we hear of (XCB_EVENT_MASK_…) gain these, added to what we (Qt and
// the back end) asked for before, not put in its place. A round trip.
void listenFor(Connection& connection, xcb_window_t window, std::uint32_t events);

// The root's windows that hold these, each within a window manager's frame: the frames. A round
// trip a level.
std::unordered_set<xcb_window_t> holders(Connection& connection, const std::unordered_set<std::uint32_t>& windows);

}  // namespace platform::qt::x11
