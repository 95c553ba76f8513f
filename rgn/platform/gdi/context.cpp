/*
 * Tracks the current Services, each restoring its predecessor when destroyed, and holds the window
 * stack, where raise puts a window last or, if it is not topmost, just below the first topmost
 * one.
 */
#include "rgn/platform/gdi/context.h"

#include <algorithm>

#include "rgn/platform/gdi/window.h"

namespace platform {
namespace {
Services* g_current = nullptr;
}

Services::Services(WindowHost& host) : host_(host), previous_(g_current) { g_current = this; }

Services::~Services() { g_current = previous_; }

Services& Services::current() { return *g_current; }

void Services::addWindow(Window& window) { stack_.push_back(&window); }

void Services::removeWindow(Window& window) { std::erase(stack_, &window); }

void Services::raise(Window& window) {
  // With A, B and a topmost T, raising A gives B, A, T.
  std::erase(stack_, &window);
  if (window.topmost()) {
    stack_.push_back(&window);
    return;
  }
  // An ordinary window rises only to just below the topmost band.
  auto firstTopmost = std::find_if(stack_.begin(), stack_.end(), [](Window* w) { return w->topmost(); });
  stack_.insert(firstTopmost, &window);
}

}  // namespace platform
