/*
 * Rounds the scale factors in Qt's environment variables to whole numbers. useWholeScaleFactors()
 * passes each variable that is set through wholeScaleFactors(), which splits the list and hands
 * each factor to whole().
 */
#include "rgn/platform/qt/scale.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform::qt {
namespace {

std::string whole(std::string_view factor) {
  double value = 0;
  const auto [end, error] = std::from_chars(factor.data(), factor.data() + factor.size(), value);
  if (error != std::errc() || end != factor.data() + factor.size() || !std::isfinite(value)) {
    return std::string(factor);
  }
  // 1.5 becomes floor(2.0) = 2; 0.3 becomes floor(0.8) = 0 and is raised to 1.
  return std::to_string(static_cast<long>(std::max(1.0, std::floor(value + 0.5))));
}

}  // namespace

std::string wholeScaleFactors(std::string_view value) {
  std::string out;
  while (true) {
    const std::size_t end = std::min(value.find(';'), value.size());
    const std::string_view item = value.substr(0, end);
    const std::size_t name = item.find('=');
    // Text up to and including the equals sign is copied as it is: "DP-1=1.25" becomes "DP-1="
    // plus whole("1.25"), so "DP-1=1".
    out += name == std::string_view::npos ? whole(item)
                                          : std::string(item.substr(0, name + 1)) + whole(item.substr(name + 1));
    if (end == value.size()) break;
    out += ';';
    value.remove_prefix(end + 1);
  }
  return out;
}

void useWholeScaleFactors() {
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS"}) {
    if (qEnvironmentVariableIsEmpty(name)) continue;
    qputenv(name, QByteArray::fromStdString(wholeScaleFactors(qgetenv(name).toStdString())));
  }
}

}  // namespace platform::qt
