/*
 * Turns the primary monitor's device-pixel measurements into design pixels, all divided by the one
 * whole factor that wholeScale picks from the dpi.
 */
#include "rgn/platform/win32/design_screen.h"

#include <algorithm>

namespace platform::win32 {
namespace {

// Division truncates toward zero, so negatives need their own branch: floorDiv(-3, 2) is -(4 / 2)
// = -2. d must be positive.
int floorDiv(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
int ceilDiv(int v, int d) { return -floorDiv(-v, d); }

}  // namespace

// 143 dpi gives 191 / 96 = 1, 144 gives 2.
int wholeScale(int dpi) { return std::max(1, (dpi + 48) / 96); }

ScreenMetrics designMetrics(const NativeScreen& screen) {
  const int s = wholeScale(screen.dpi);
  ScreenMetrics m;
  m.width = std::max(screen.width / s, 1);
  m.height = std::max(screen.height / s, 1);
  m.workAreaLeft = std::clamp(ceilDiv(screen.workArea.left, s), 0, m.width);
  m.workAreaTop = std::clamp(ceilDiv(screen.workArea.top, s), 0, m.height);
  m.workAreaRight = std::clamp(floorDiv(screen.workArea.right, s), m.workAreaLeft, m.width);
  // Holds the bottom edge's coordinate, not bottom minus top; clamping to the top makes an
  // inverted area empty, which the test below catches.
  m.workAreaHeight = std::clamp(floorDiv(screen.workArea.bottom, s), m.workAreaTop, m.height);
  if (m.workAreaRight <= m.workAreaLeft || m.workAreaHeight <= m.workAreaTop) {
    m.workAreaLeft = m.workAreaTop = 0;
    m.workAreaRight = m.width;
    m.workAreaHeight = m.height;
  }
  m.captionHeight = std::max(1, ceilDiv(screen.captionHeight, s));
  // A design pixel is a device-independent pixel: 15 twips, whatever the dpi.
  m.twipsPerPixelX = 15.0F;
  m.twipsPerPixelY = 15.0F;
  return m;
}

}  // namespace platform::win32
