#include "rgn/platform/qt/form_pixels.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "rgn/platform/forms/compose.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/objects.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"

namespace platform::qt {
namespace {

// The form pixel that holds device pixel d: the last x with lround(x * scale) <= d.
int formPixel(int d, double scale) { return static_cast<int>(std::ceil((static_cast<double>(d) + 0.5) / scale)) - 1; }

}  // namespace

void composeOpaque(const Form& form, const RECT& area, std::uint32_t* dst, int stride) {
  if (isEmpty(area)) return;
  // Buttons and images are Qt widgets of their own, drawn over the form.
  platform::composeForm(form, area, dst, stride, ControlsDrawn::WithoutNativeWidgets);
  // Opaque: Qt's images and 32-bit visuals read the top byte as alpha.
  const int width = area.right - area.left;
  for (int y = 0; y < area.bottom - area.top; ++y) {
    std::uint32_t* row = dst + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] |= 0xff000000u;
  }
}

void composeDevice(const Form& form, const RECT& device, double scale, std::uint32_t* dst,
                   std::vector<std::uint32_t>& scratch) {
  if (isEmpty(device)) return;
  const int width = device.right - device.left;
  if (scale == 1.0) {
    composeOpaque(form, device, dst, width);
    return;
  }
  const RECT area{formPixel(device.left, scale), formPixel(device.top, scale), formPixel(device.right - 1, scale) + 1,
                  formPixel(device.bottom - 1, scale) + 1};
  const int areaWidth = area.right - area.left;
  // Each device column's form column, then the form pixels.
  const auto columns = static_cast<std::size_t>(width);
  const auto pixels = static_cast<std::size_t>(areaWidth) * static_cast<std::size_t>(area.bottom - area.top);
  scratch.resize(columns + pixels);
  for (int x = 0; x < width; ++x) {
    scratch[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(formPixel(device.left + x, scale) - area.left);
  }
  std::uint32_t* source = scratch.data() + columns;
  composeOpaque(form, area, source, areaWidth);
  for (int y = device.top; y < device.bottom; ++y) {
    const std::uint32_t* from = source + static_cast<std::ptrdiff_t>(formPixel(y, scale) - area.top) * areaWidth;
    std::uint32_t* to = dst + static_cast<std::ptrdiff_t>(y - device.top) * width;
    for (std::size_t x = 0; x < columns; ++x) to[x] = from[scratch[x]];
  }
}

void paintForm(QPainter& painter, const Form& form, const RECT& area) {
  if (isEmpty(area)) return;
  const QSize size(area.right - area.left, area.bottom - area.top);
  // One buffer for every paint, grown to the largest.
  static std::vector<std::uint32_t> buffer;
  buffer.resize(
      std::max(buffer.size(), static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height())));
  composeOpaque(form, area, buffer.data(), size.width());
  QImage image(reinterpret_cast<const uchar*>(buffer.data()), size.width(), size.height(),
               static_cast<qsizetype>(size.width()) * 4, QImage::Format_RGB32);
  const qreal scale = painter.device()->devicePixelRatioF();
  if (scale != 1.0) {
    // Each pixel becomes a whole square of device pixels.
    image = image.scaled(size * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(scale);
  }
  painter.drawImage(QPoint(0, 0), image);
}

}  // namespace platform::qt
