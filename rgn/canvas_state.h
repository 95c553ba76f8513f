// The canvas state that a canvas keeps as text in its form's Tag: the frame
// region's handle, a comma, and the paint mode ("0,1").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rgn {

struct CanvasState {
  std::int32_t region = 0;  // 0: no sprite placed in this frame
  std::int32_t mode = 0;    // 0 shape only, 1 pictures, 2 fill colour
  std::string modeText;     // the mode part exactly as written; a copy, as setTag replaces the tag
};

// An optional sign and the leading digits, stopping at the first character
// that cannot continue a number; empty or unreadable text reads as 0. Values
// beyond 32 bits saturate.
std::int32_t ReadNumber(std::string_view text);

// The part before the first comma is the region, the part after it the mode.
CanvasState ReadCanvasState(std::string_view tag);

std::string WriteCanvasState(std::int32_t region, std::string_view modeText);

}  // namespace rgn
