#include "rgn/platform/qt/x11/compositor.h"

#include <xcb/composite.h>
#include <xcb/xfixes.h>

#include "rgn/platform/qt/x11/xcb.h"

namespace platform::qt::x11 {

Compositor::Compositor(Connection& connection, bool xwayland)
    : connection_(connection), xwayland_(xwayland), selection_(connection.atom("_NET_WM_CM_S0")), draws_(xwayland) {
  xcb_connection_t* c = connection.get();
  const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
  if (xwayland || !fixes || !fixes->present || !composite || !composite->present) return;
  // A client says which version of an extension it speaks before it uses one.
  const Reply<xcb_xfixes_query_version_reply_t> fixesVersion(
      xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  const Reply<xcb_composite_query_version_reply_t> compositeVersion(
      xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  if (!fixesVersion || !compositeVersion) return;
  selectionNotify_ = static_cast<std::uint8_t>(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
  xcb_xfixes_select_selection_input(c, connection.root(), selection_,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  // The X server redirects by itself a window whose visual its parent lacks, as ours with alpha:
  // one of the root's visual is redirected by a compositor alone. Unmanaged, and beyond the
  // screen's corner by more than the shadow a compositor may give it, it shows nothing.
  probe_ = xcb_generate_id(c);
  const std::uint32_t values[] = {1};
  constexpr std::int16_t kBeyond = -100;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe_, connection.root(), kBeyond, kBeyond, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, probe_);
  look();
}

Compositor::~Compositor() {
  if (probe_ != 0) xcb_destroy_window(connection_.get(), probe_);
}

bool Compositor::look() {
  if (xwayland_ || probe_ == 0) return false;
  const bool before = draws_;
  xcb_connection_t* c = connection_.get();
  const Reply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
  owned_ = owner && owner->owner != XCB_NONE;
  draws_ = owned_ && redirected();
  return draws_ != before;
}

bool Compositor::redirected() {
  xcb_connection_t* c = connection_.get();
  // Only a redirected window that shows has a pixmap to name.
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  const Reply<xcb_generic_error_t> error(
      xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, probe_, pixmap)));
  if (error) return false;
  xcb_free_pixmap(c, pixmap);
  return true;
}

bool Compositor::changedHands(const void* event) const {
  const auto* e = static_cast<const xcb_generic_event_t*>(event);
  return selectionNotify_ != 0 && (e->response_type & 0x7f) == selectionNotify_ &&
         reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(e)->selection == selection_;
}

}  // namespace platform::qt::x11
