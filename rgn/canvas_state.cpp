/*
 * Converts a region number and a paint mode to and from one comma-separated text; writing takes
 * the mode as text, so a read followed by a write keeps it exactly.
 */
#include "rgn/canvas_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace rgn {

std::int32_t ReadNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::int64_t value = 0;
  // One past the largest 32-bit value, so that -2147483648 survives the negation; clamping at each
  // further digit also keeps value * 10 far from 64-bit overflow.
  constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
  // Nine digits cannot pass the limit; only longer numbers need the check.
  const char* const quick = p + std::min<std::ptrdiff_t>(end - p, 9);
  for (; p != quick && static_cast<unsigned char>(*p - '0') < 10; ++p) value = value * 10 + (*p - '0');
  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    value = std::min(value * 10 + (*p - '0'), limit);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

CanvasState ReadCanvasState(std::string_view tag) {
  CanvasState state;
  const std::size_t comma = tag.find(',');
  // Without a comma, find gives npos and substr takes the whole text: "7" reads as region 7, mode
  // 0.
  state.region = ReadNumber(tag.substr(0, comma));
  if (comma != std::string_view::npos) {
    state.modeText = std::string(tag.substr(comma + 1));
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
