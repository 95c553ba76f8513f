// The X events the back end acts on, heard before Qt handles them, and the
// stacking of the root's windows that one of them sends it to look at.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "rgn/platform/qt/x11/connection.h"
#include "rgn/platform/qt/x11/work_area.h"

namespace platform::qt::x11 {

class Watch : public QAbstractNativeEventFilter {
 public:
  // workAreaMayChange: a property the work area comes from changed. covered: one of the windows
  // that watch their visibility (Hints::watchVisibility) is now covered, in part or whole.
  Watch(Connection& connection, const WorkArea& workArea, std::function<void()> workAreaMayChange,
        std::function<void()> covered);
  ~Watch() override;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  // The shown windows above the lowest of game among the root's children, bottom first, but for
  // ours (our boxes belong above the game) and override-redirect ones (menus and tooltips come
  // and go above everything).
  std::vector<std::uint32_t> covering(const std::unordered_set<std::uint32_t>& game,
                                      const std::unordered_set<std::uint32_t>& ours) const;

 private:
  Connection& connection_;
  const WorkArea& workArea_;
  std::function<void()> workAreaMayChange_;
  std::function<void()> covered_;
};

}  // namespace platform::qt::x11
