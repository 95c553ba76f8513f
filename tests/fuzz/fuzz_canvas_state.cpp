// Whatever text a canvas's Tag holds, reading it and drawing a frame with it
// must neither crash nor leak: a stale or foreign handle simply fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rgn/canvas_state.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/headless/desktop.h"

namespace {
struct Canvas : platform::Form {
  Canvas() : Form("Canvas") { setBorderStyle(0); }
};
struct Other : platform::Form {
  Other() : Form("Other") { setBorderStyle(0); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tag(reinterpret_cast<const char*>(data), size);
  const rgn::CanvasState state = rgn::ReadCanvasState(tag);
  if (tag.find(',') == std::string::npos && !state.modeText.empty()) __builtin_trap();

  platform::headless::Desktop desktop;
  platform::System system(desktop);
  system.run([&] {
    Canvas& canvas = system.form<Canvas>();
    Other& other = system.form<Other>();
    MakeRGNWindow(other, 1);
    PutRGNSprite(12, other, 0, 0);
    ShowRGNWindow(other);  // a live region that belongs to another window
    MakeRGNWindow(canvas, 1);
    canvas.setTag(tag);
    PutRGNSprite(15, canvas, 30, 0);
    ShowRGNWindow(canvas);
    canvas.setTag(tag);
    ShowRGNWindow(canvas);
  });
  return 0;
}
