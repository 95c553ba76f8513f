// The region, painting, window-shape and window-order calls the sprite engine
// makes, named and typed as the platform names them. Every handle, index and
// rectangle is checked: a wrong one fails with the platform's failure value.
#pragma once

#include "rgn/platform/gdi/wintypes.h"

HRGN ExtCreateRegion(const XFORM* xform, DWORD count, const RGNDATA* data);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
int GetRgnBox(HRGN region, RECT* box);
BOOL DeleteObject(HGDIOBJ object);

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
int SelectClipRgn(HDC dc, HRGN region);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
int GetSystemMetrics(int index);
