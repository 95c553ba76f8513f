/*
 * Keeps a top-level window's state and reports changes to the host as flags. Setters store the new
 * value before calling notify, so the host can read the current state from the window it is given.
 * The shape is held as a handle and looked up in the handle table on use, while the window owns
 * the region behind it.
 */
#include "rgn/platform/gdi/window.h"

#include "rgn/platform/gdi/context.h"
#include "rgn/platform/gdi/objects.h"

namespace platform {

Window::Window(Services& services, Form& form) : services_(services), form_(form) {
  hwnd_ = services_.handles().add(ObjectKind::Window, std::make_unique<WindowObject>(this));
  services_.addWindow(*this);
  services_.host().windowCreated(*this);
}

// The host hears first, while the window's handle and shape are still in the table; the entries go
// last.
Window::~Window() {
  services_.host().windowDestroyed(*this);
  services_.removeWindow(*this);
  if (shape_) services_.handles().remove(shape_, ObjectKind::Region);
  services_.handles().remove(hwnd_, ObjectKind::Window);
}

void Window::notify(unsigned changes) { services_.host().windowChanged(*this, changes); }

void Window::setGeometry(int x, int y, int width, int height) {
  if (x == x_ && y == y_ && width == width_ && height == height_) return;
  x_ = x;
  y_ = y;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  notify(ChangeGeometry);
}

void Window::setVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  notify(ChangeVisibility);
}

void Window::setTopmost(bool topmost) {
  topmost_ = topmost;
  services_.raise(*this);
  notify(ChangeStacking);
}

void Window::setShape(HRGN region) {
  const HRGN old = shape_;
  shape_ = region;
  if (auto* object = services_.handles().get<RegionObject>(shape_, ObjectKind::Region)) object->ownedByWindow = true;
  // Setting the same handle again must not free the region now in use.
  if (old && old != region) services_.handles().remove(old, ObjectKind::Region);
  notify(ChangeShape);
}

const Region* Window::shape() const {
  const auto* object = services_.handles().get<RegionObject>(shape_, ObjectKind::Region);
  return object ? &object->region : nullptr;
}

bool Window::shows(int px, int py) const {
  // The right and bottom edges are outside: a width of 10 takes px 0 to 9.
  if (px < 0 || py < 0 || px >= width_ || py >= height_) return false;
  const Region* s = shape();
  return !s || s->contains(px, py);
}

void Window::contentChanged() { notify(ChangeContent); }

}  // namespace platform
