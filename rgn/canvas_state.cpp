#include "rgn/canvas_state.h"

#include <cstdint>
#include <limits>

namespace rgn {

std::int32_t ReadNumber(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

CanvasState ReadCanvasState(std::string_view tag) {
  CanvasState state;
  const std::size_t comma = tag.find(',');
  state.region = ReadNumber(tag.substr(0, comma));
  if (comma != std::string_view::npos) {
    state.modeText = tag.substr(comma + 1);
    state.mode = ReadNumber(state.modeText);
  }
  return state;
}

std::string WriteCanvasState(std::int32_t region, std::string_view modeText) {
  std::string tag = std::to_string(region);
  tag += ',';
  tag += modeText;
  return tag;
}

}  // namespace rgn
