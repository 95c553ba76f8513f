#include "rgn/platform/qt/x11/press_window.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {
namespace {

std::vector<PressWindow*>& pressWindows() {
  static std::vector<PressWindow*> all;
  return all;
}

// The root tells of its children's moves and restacks only to those who ask.
void hearRootsChildren(Connection& connection) {
  // Once a connection: a new application has a new one.
  static xcb_connection_t* asked = nullptr;
  if (asked == connection.get()) return;
  asked = connection.get();
  listenFor(connection, connection.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

}  // namespace

PressWindow::PressWindow(Connection& connection, std::uint32_t canvas, Pressed pressed)
    : connection_(connection),
      canvas_(canvas),
      window_(xcb_generate_id(connection.get())),
      holder_(canvas),
      presses_(connection.atom("_KAKEMATO_PRESSES")),
      pressed_(std::move(pressed)) {
  hearRootsChildren(connection);
  xcb_connection_t* c = connection.get();
  // Not managed, as menus are not: no window manager frames, places or focuses it.
  const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS};
  xcb_create_window(c, 0, window_, connection.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  // Until the canvas's first shape comes, it takes no press: they go where they went before.
  xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window_, 0, 0, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, canvas_, presses_, XCB_ATOM_WINDOW, 32, 1, &window_);
  findHolder();
  pressWindows().push_back(this);
}

PressWindow::~PressWindow() {
  auto& all = pressWindows();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  xcb_connection_t* c = connection_.get();
  // The canvas may have gone before it: what fails then is nobody's concern.
  xcb_discard_reply(c, xcb_delete_property_checked(c, canvas_, presses_).sequence);
  xcb_destroy_window(c, window_);
}

void PressWindow::follow(int width, int height) {
  xcb_connection_t* c = connection_.get();
  const Reply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, canvas_, connection_.root(), 0, 0), nullptr));
  if (!at) return;
  const int x = at->dst_x, y = at->dst_y;
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (x == x_ && y == y_ && width == width_ && height == height_) return;
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  xcb_configure_window(connection_.get(), window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

void PressWindow::show(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown) {
    restack();
    xcb_map_window(connection_.get(), window_);
  } else {
    xcb_unmap_window(connection_.get(), window_);
  }
}

void PressWindow::findHolder() {
  // A window manager's frame may hold the canvas a few windows deep.
  const auto held = holders(connection_, {canvas_});
  if (!held.empty()) holder_ = *held.begin();
}

void PressWindow::restack() const {
  xcb_connection_t* c = connection_.get();
  const std::uint32_t values[] = {holder_, XCB_STACK_MODE_ABOVE};
  // A frame that went as the window manager let the canvas go is no sibling: that restack fails, unheard.
  xcb_discard_reply(
      c, xcb_configure_window_checked(c, window_, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
             .sequence);
}

void PressWindow::restackWhereDisplaced() {
  const auto& all = pressWindows();
  if (std::none_of(all.begin(), all.end(), [](const PressWindow* p) { return p->shown_; })) return;
  Connection& connection = all.front()->connection_;
  xcb_connection_t* c = connection.get();
  const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, connection.root()), nullptr));
  if (!tree) return;
  const std::span children(xcb_query_tree_children(tree.get()),
                           static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
  for (const PressWindow* p : all) {
    if (!p->shown_) continue;
    const auto at = std::find(children.begin(), children.end(), p->window_);
    // Bottom first: the holder must be the one just below.
    if (at == children.begin() || at == children.end() || *(at - 1) != p->holder_) p->restack();
  }
}

void PressWindow::heard(const void* message) {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const auto& all = pressWindows();
  if (all.empty()) return;
  switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS: {
      const auto* press = static_cast<const xcb_button_press_event_t*>(message);
      for (PressWindow* p : all) {
        if (p->window_ == press->event) {
          p->pressed_(press->event_x, press->event_y, press->detail, press->state);
          return;
        }
      }
      return;
    }
    case XCB_CONFIGURE_NOTIFY:
      // Qt keeps only the last of the root's ConfigureNotify events that wait together: what they said
      // is lost, and the stacking itself is looked at.
      if (static_cast<const xcb_configure_notify_event_t*>(message)->event == all.front()->connection_.root()) {
        restackWhereDisplaced();
      }
      return;
    case XCB_CIRCULATE_NOTIFY: restackWhereDisplaced(); return;
    case XCB_REPARENT_NOTIFY: {
      const auto* reparent = static_cast<const xcb_reparent_notify_event_t*>(message);
      for (PressWindow* p : all) {
        if (reparent->window != p->canvas_) continue;
        p->findHolder();
        restackWhereDisplaced();
        return;
      }
      return;
    }
    default: return;
  }
}

}  // namespace platform::qt::x11
