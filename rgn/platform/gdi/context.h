// The windowing and drawing services' own state: the handle table and the
// windows in stacking order, and the display they stand on, which the layer
// above provides through WindowHost. One context is current at a time.
#pragma once

#include <vector>

#include "rgn/platform/gdi/handles.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform {

class Window;

struct ScreenMetrics {
  int width = 1024;  // pixels
  int height = 768;
  int workAreaHeight = 738;  // from the top of the screen
  int captionHeight = 19;
  float twipsPerPixelX = 15.0F;
  float twipsPerPixelY = 15.0F;
  // The rest of the work area's edges, in pixels of the screen; its bottom is workAreaHeight.
  int workAreaLeft = 0;
  int workAreaTop = 0;
  int workAreaRight = 1024;
};

// What changed about a window, for WindowHost::windowChanged.
enum WindowChange : unsigned {
  ChangeGeometry = 1u << 0,
  ChangeVisibility = 1u << 1,
  ChangeShape = 1u << 2,
  ChangeStacking = 1u << 3,
  ChangeCaption = 1u << 4,
  ChangeContent = 1u << 5,
};

// What the services need from the layer above them.
class WindowHost {
 public:
  // Read afresh at every use: the work area may change while the game runs.
  virtual ScreenMetrics metrics() const = 0;
  virtual void windowCreated(Window& window) = 0;
  virtual void windowDestroyed(Window& window) = 0;
  virtual void windowChanged(Window& window, unsigned changes) = 0;
  // SetWindowPos's move and size (pixels; flags as given), and its show or hide:
  // the owner of the window decides what they do to it.
  virtual void windowMoveRequested(Window& window, int x, int y, int width, int height, UINT flags) = 0;
  virtual void windowShowRequested(Window& window, bool visible) = 0;

 protected:
  ~WindowHost() = default;
};

class Services {
 public:
  explicit Services(WindowHost& host);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The context in scope.
  static Services& current();

  HandleTable& handles() { return handles_; }
  const HandleTable& handles() const { return handles_; }
  WindowHost& host() const { return host_; }
  ScreenMetrics metrics() const { return host_.metrics(); }

  // Windows, bottom to top; the topmost band lies above the rest.
  const std::vector<Window*>& stack() const { return stack_; }
  void addWindow(Window& window);
  void removeWindow(Window& window);
  void raise(Window& window);

 private:
  WindowHost& host_;
  HandleTable handles_;
  std::vector<Window*> stack_;
  Services* previous_;
};

}  // namespace platform
