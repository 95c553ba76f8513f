// The model of one top-level window: where it is, whether it shows, its place
// in the stacking order and its shape. Back ends mirror it natively. It knows
// the form it belongs to by name only, for the back ends that show it.
#pragma once

#include "rgn/platform/gdi/handles.h"
#include "rgn/platform/gdi/region.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform {

class Form;
class Services;

class Window {
 public:
  Window(Services& services, Form& form);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }
  Form& form() const { return form_; }

  // Pixels, screen coordinates.
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool visible() const { return visible_; }
  bool topmost() const { return topmost_; }

  void setGeometry(int x, int y, int width, int height);
  void setVisible(bool visible);
  void setTopmost(bool topmost);  // also raises it within its band

  // Takes ownership of region (0 for the whole window); frees the one it replaces.
  void setShape(HRGN region);
  HRGN shapeHandle() const { return shape_; }
  // nullptr when the shape is the whole window.
  const Region* shape() const;
  // Whether the window shows at (px, py), in window coordinates.
  bool shows(int px, int py) const;

  void contentChanged();

 private:
  void notify(unsigned changes);

  Services& services_;
  Form& form_;
  HWND hwnd_ = 0;
  HRGN shape_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool visible_ = false;
  bool topmost_ = false;
};

// The handle-table entry of a window.
struct WindowObject : Object {
  explicit WindowObject(Window* w) : window(w) {}
  Window* window;
};

}  // namespace platform
