// The plain data types and constants of the windowing calls the engine makes.
// Laid out as the engine's region blocks expect: 32-bit little-endian words.
#pragma once

#include <cstdint>

using BOOL = std::int32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

// Handles are small non-zero integers; 0 is "none" or failure.
using HANDLE = std::int32_t;
using HGDIOBJ = HANDLE;
using HRGN = HANDLE;
using HBRUSH = HANDLE;
using HDC = HANDLE;
using HWND = HANDLE;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// right and bottom lie just outside, so a size is a plain difference: left 10 and right 14 cover
// four columns, 10 to 13.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
// Four 32-bit words with no padding, so rectangles can stand back to back in a region block.
static_assert(sizeof(RECT) == 16);

inline constexpr DWORD RDH_RECTANGLES = 1;

struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);

// Buffer marks the start of a run of RECTs at byte 32. Padding makes sizeof(RGNDATA) 36, so work
// out block sizes from the header instead: two rectangles take 32 + 2 * 16 = 64 bytes.
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};

struct XFORM {
  float eM11;
  float eM12;
  float eM21;
  float eM22;
  float eDx;
  float eDy;
};

inline constexpr UINT BS_SOLID = 0;

// lbHatch is as wide as a pointer, so unlike RECT this layout differs between 32-bit and 64-bit
// builds.
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  std::uintptr_t lbHatch;
};

// Red goes in the low byte and each channel keeps its low eight bits: RGB(255, 128, 0) is
// 0x000080FF, and a channel of 256 wraps to 0.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xff); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xff); }

// CombineRgn modes and results.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
inline constexpr int ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

inline constexpr DWORD SRCCOPY = 0x00CC0020;

// SetWindowPos.
inline constexpr HWND HWND_TOP = 0;
inline constexpr HWND HWND_BOTTOM = 1;
inline constexpr HWND HWND_TOPMOST = -1;
inline constexpr HWND HWND_NOTOPMOST = -2;
// The SWP_ values are separate bits to be or-ed together: SWP_NOSIZE | SWP_NOMOVE is 0x0003.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// GetSystemMetrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
