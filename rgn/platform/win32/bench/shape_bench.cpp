// What a gallop frame costs the two ways a shaped window can be kept on
// Windows: a window region (SetWindowRgn) with the changed pixels painted from
// a bitmap, as the back end does, or a layered window given a bitmap with
// per-pixel alpha (UpdateLayeredWindowIndirect with the changed rectangle).
// A horse-sized silhouette of about sixty rectangles steps 3 pixels a frame
// across a window as wide as the strip it gallops in.
//
//   kakemato-win32-shape-bench [region|layered] [FRAMES] [WIDTH]
//
// Prints the program's own CPU time per frame (GetProcessTimes); the X
// server's, under Wine, is read from outside (scripts/bench-wine-shapes).
// Lives in the back end's folder, the only one whose files include <windows.h>.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kHeight = 64;

// A silhouette: a body, a neck and head, four legs, a rider; rows of runs.
std::vector<RECT> silhouette() {
  std::vector<RECT> rects;
  for (int y = 0; y < 40; ++y) {
    const auto run = [&](int left, int right) {
      if (right > left) rects.push_back({left, y + 20, right, y + 21});
    };
    if (y < 12) run(18 - y / 3, 22 + y / 4);                          // the rider
    if (y >= 10 && y < 24) run(4 + (y - 10) / 3, 40 - (y - 10) / 4);  // the body
    if (y >= 6 && y < 14) run(38, 46 - (y - 6) / 2);                  // the head
    if (y >= 24) {
      run(6, 9);
      run(14, 17);
      run(28, 31);
      run(35, 38);
    }
  }
  return rects;
}

HRGN regionOf(const std::vector<RECT>& rects, int dx) {
  std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(rects.size());
  header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  header->rcBound = {dx, 0, dx + 48, kHeight};
  auto* out = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
  for (std::size_t i = 0; i < rects.size(); ++i) {
    out[i] = {rects[i].left + dx, rects[i].top, rects[i].right + dx, rects[i].bottom};
  }
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

struct Bitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0;
};

Bitmap makeBitmap(int width) {
  Bitmap b;
  b.width = width;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  b.dc = CreateCompatibleDC(nullptr);
  b.bitmap = CreateDIBSection(b.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(b.dc, b.bitmap);
  b.bits = static_cast<std::uint32_t*>(bits);
  std::memset(b.bits, 0, static_cast<std::size_t>(width) * kHeight * 4);
  return b;
}

// The silhouette at dx, black and opaque, over clear pixels elsewhere in the box.
void draw(Bitmap& b, const std::vector<RECT>& rects, int dx, const RECT& box, bool alpha) {
  for (int y = box.top; y < box.bottom; ++y) std::fill_n(b.bits + y * b.width + box.left, box.right - box.left, 0u);
  const std::uint32_t ink = alpha ? 0xff000000u : 0x00000000u;
  for (const RECT& r : rects) {
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(b.bits + y * b.width + r.left + dx, r.right - r.left, ink);
  }
}

Bitmap* painted = nullptr;

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && painted) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, painted->dc, r.left, r.top, SRCCOPY);
    EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

double cpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return value(kernel) + value(user);
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool layered = argc > 1 && std::strcmp(argv[1], "layered") == 0;
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const int width = argc > 3 ? std::clamp(std::atoi(argv[3]), 64, 8192) : 1024;
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KakematoShapeBench";
  RegisterClassExW(&wc);
  const DWORD ex = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | (layered ? WS_EX_LAYERED : 0);
  const int top = GetSystemMetrics(SM_CYSCREEN) - kHeight;
  HWND hwnd = CreateWindowExW(ex, wc.lpszClassName, L"bench", WS_POPUP, 0, top, width, kHeight, nullptr, nullptr,
                              wc.hInstance, nullptr);
  Bitmap bitmap = makeBitmap(width);
  painted = &bitmap;
  const std::vector<RECT> rects = silhouette();
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  pump();

  const double before = cpuSeconds();
  const DWORD start = GetTickCount();
  for (int f = 0; f < frames; ++f) {
    const int dx = (f * 3) % (width - 48), was = f == 0 ? dx : ((f - 1) * 3) % (width - 48);
    const RECT box{std::min(dx, was), 0, std::max(dx, was) + 48, kHeight};
    draw(bitmap, rects, dx, box, layered);
    if (layered) {
      POINT origin{0, top}, source{0, 0};
      SIZE size{width, kHeight};
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      UPDATELAYEREDWINDOWINFO info{};
      info.cbSize = sizeof info;
      info.pptDst = &origin;
      info.psize = &size;
      info.hdcSrc = bitmap.dc;
      info.pptSrc = &source;
      info.pblend = &blend;
      info.dwFlags = ULW_ALPHA;
      info.prcDirty = &box;
      UpdateLayeredWindowIndirect(hwnd, &info);
    } else {
      SetWindowRgn(hwnd, regionOf(rects, dx), FALSE);
      InvalidateRect(hwnd, &box, FALSE);
      UpdateWindow(hwnd);
    }
    pump();
    GdiFlush();
    // A frame every 10 ms: the X server keeps up, and its work is counted with the frames'.
    Sleep(10);
  }
  const double cpu = cpuSeconds() - before;
  std::printf("%s\t%d frames\t%d px wide\t%.1f us of the program's CPU a frame\t%lu ms\n",
              layered ? "layered" : "region", frames, width, cpu / frames * 1e6, GetTickCount() - start);
  std::fflush(stdout);
  DestroyWindow(hwnd);
  return 0;
}
