// Region data from arbitrary bytes: ExtCreateRegion refuses or makes a region
// that every other call can use safely.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/gdi.h"
#include "rgn/platform/headless/desktop.h"

namespace {
struct Painted : platform::Form {
  Painted() : Form("Painted") { Move(0, 0, 1500, 1500); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::headless::Desktop desktop;
  platform::System system(desktop);
  Painted& form = system.form<Painted>();
  // The first four bytes choose the byte count handed over; the rest is the block.
  DWORD count = 0;
  if (size >= 4) std::memcpy(&count, data, 4);
  std::vector<std::uint8_t> block(data + std::min<std::size_t>(size, 4), data + size);
  count = block.empty() ? 0 : count % static_cast<DWORD>(block.size() + 1);
  const HRGN region =
      ExtCreateRegion(nullptr, count, block.empty() ? nullptr : reinterpret_cast<const RGNDATA*>(block.data()));
  if (!region) return 0;
  RECT box{};
  GetRgnBox(region, &box);
  OffsetRgn(region, static_cast<int>(box.left) / 2, -static_cast<int>(box.top) / 2);
  CombineRgn(region, region, region, RGN_OR);
  const LOGBRUSH solid{BS_SOLID, RGB(1, 2, 3), 0};
  const HBRUSH brush = CreateBrushIndirect(&solid);
  FillRgn(form.hDC(), region, brush);
  SelectClipRgn(form.hDC(), region);
  BitBlt(form.hDC(), box.left, box.top, box.right - box.left, box.bottom - box.top, form.hDC(), 0, 0, SRCCOPY);
  SetWindowRgn(form.hWnd(), region, TRUE);
  DeleteObject(brush);
  if (system.handles().liveCount(platform::ObjectKind::Brush) != 0) __builtin_trap();
  return 0;
}
