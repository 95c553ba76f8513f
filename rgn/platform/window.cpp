/*
 * Holds a window's geometry, visibility, stacking and shape, and reports each change to the back
 * end. The setters store the new value first and then call notify(), so the back end finds the new
 * state in the window it is handed. The shape is kept as a handle and looked up in the system's
 * handle table at each use.
 */
#include "rgn/platform/window.h"

#include "rgn/platform/objects.h"
#include "rgn/platform/system.h"

namespace platform {

Window::Window(System& system, Form& form) : system_(system), form_(form) {
  hwnd_ = system_.handles().add(ObjectKind::Window, std::make_unique<WindowObject>(this));
  system_.addWindow(*this);
  system_.backend().windowCreated(*this);
}

// Undoes the constructor in reverse order, so hwnd_ is still registered while the back end and the
// system let go of the window.
Window::~Window() {
  system_.backend().windowDestroyed(*this);
  system_.removeWindow(*this);
  if (shape_) system_.handles().remove(shape_, ObjectKind::Region);
  system_.handles().remove(hwnd_, ObjectKind::Window);
}

void Window::notify(unsigned changes) { system_.backend().windowChanged(*this, changes); }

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
  system_.raise(*this);
  notify(ChangeStacking);
}

// The window takes over region and removes the one it had. Setting the same handle again must not
// remove it, hence the comparison.
void Window::setShape(HRGN region) {
  const HRGN old = shape_;
  shape_ = region;
  if (auto* object = system_.handles().get<RegionObject>(shape_, ObjectKind::Region)) object->ownedByWindow = true;
  if (old && old != region) system_.handles().remove(old, ObjectKind::Region);
  notify(ChangeShape);
}

const Region* Window::shape() const {
  const auto* object = system_.handles().get<RegionObject>(shape_, ObjectKind::Region);
  return object ? &object->region : nullptr;
}

// A window 10 wide shows px 0 to 9; without a region its whole rectangle counts.
bool Window::shows(int px, int py) const {
  if (px < 0 || py < 0 || px >= width_ || py >= height_) return false;
  const Region* s = shape();
  return !s || s->contains(px, py);
}

void Window::contentChanged() { notify(ChangeContent); }

}  // namespace platform
