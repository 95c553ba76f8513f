// The X events the back end acts on, heard before Qt handles them, and the
// stacking of the root's windows that one of them sends it to look at.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "rgn/platform/qt/x11/compositor.h"
#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/hints.h"
#include "rgn/platform/qt/x11/work_area.h"

namespace platform::qt::x11 {

class Watch : public QAbstractNativeEventFilter {
 public:
  // workAreaMayChange: a property the work area comes from changed. covered: one of the windows
  // that watch their visibility (Hints::watchVisibility) is now covered, in part or whole, or one
  // of ours shows or takes the keyboard.
  // windowManagerChanged: one came or went, as hints, told of the events, now says.
  // compositorMayChange: the selection a compositing manager holds changed hands.
  Watch(Connection& connection, const WorkArea& workArea, std::function<void()> workAreaMayChange,
        std::function<void()> covered, Hints& hints, std::function<void()> windowManagerChanged,
        const Compositor& compositor, std::function<void()> compositorMayChange);
  ~Watch() override;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  struct Stacking {
    // The shown windows that reach over one of the canvases, bottom first: none of ours (our boxes
    // belong above the game), whether shown as they are or in a window manager's frame, and no
    // override-redirect one (menus and tooltips come and go above everything).
    std::vector<std::uint32_t> covering;
    // One of ours lies under a canvas.
    bool oursBelow = false;
  };
  // How the canvases and the other windows lie. A few round trips.
  Stacking stacking(const std::unordered_set<std::uint32_t>& canvases,
                    const std::unordered_set<std::uint32_t>& ours) const;
  // Stacks the canvases, bottom first, together just below the lowest of the root's windows that
  // is or holds one of ours; on top of all when none of ours shows. A few round trips.
  void stackBelowOurs(const std::vector<std::uint32_t>& canvases, const std::unordered_set<std::uint32_t>& ours) const;

 private:
  Connection& connection_;
  const WorkArea& workArea_;
  std::function<void()> workAreaMayChange_;
  std::function<void()> covered_;
  Hints& hints_;
  std::function<void()> windowManagerChanged_;
  const Compositor& compositor_;
  std::function<void()> compositorMayChange_;
};

}  // namespace platform::qt::x11
