/*
 * Wraps one top-level Windows window together with an off-screen 32-bit bitmap, its label and
 * button children, its icon and its background brush. The back end writes into pixels() and then
 * calls repaint, which makes WM_PAINT copy those areas from the bitmap to the screen. In the other
 * direction, windowProcedure finds the State through the window's user data and hands presses,
 * closes and clicks to NativeInput with a form or component id. Call place before reading pixels
 * and stride: a new size replaces the bitmap and makes an earlier pointer stale.
 */
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "rgn/platform/win32/native_state.h"

namespace platform::win32 {
namespace {

// Child ids start above IDOK and IDCANCEL, which Enter and Esc send.
constexpr int kFirstChild = 100;

// A label or button inside the window. The font belongs to this entry and has to be deleted with
// it.
struct Child {
  HWND hwnd = nullptr;
  int control = 0;  // the component id
  HFONT font = nullptr;
  FontSpec shown;  // the font it has
  bool isDefault = false;
};

// setStyle compares two results of this to see whether the frame changed, and place hands the same
// bits to Windows to compute the outer rectangle, so both rely on it matching what the window
// really has.
DWORD styleOf(const WindowStyle& s) {
  if (s.canvas) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (!s.dialog) style |= WS_THICKFRAME;
  if (s.minimizeBox) style |= WS_MINIMIZEBOX;
  if (s.maximizeBox) style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD exStyleOf(const WindowStyle& s) {
  DWORD ex = s.topmost ? WS_EX_TOPMOST : 0;
  // A canvas is never activated and has no taskbar button; the player's window keeps the focus.
  if (s.canvas) return ex | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  ex |= WS_EX_CONTROLPARENT;  // Tab, Enter and Esc as in a dialog
  if (s.dialog) ex |= WS_EX_DLGMODALFRAME;
  if (s.taskbar) ex |= WS_EX_APPWINDOW;
  return ex;
}

RECT toRect(const Box& b) { return {b.left, b.top, b.right, b.bottom}; }

// Returns null for an empty picture or when the pixel count differs from width times height, which
// keeps the copy below inside the bitmap. The caller owns the icon and frees it with DestroyIcon.
HICON makeIcon(const IconPixels& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height)
    return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = icon.width;
  // A negative height puts the top row first, the order of argb.
  header.bV5Height = -icon.height;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  std::copy(icon.argb.begin(), icon.argb.end(), static_cast<std::uint32_t*>(bits));
  HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, nullptr);  // the alpha decides
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON made = CreateIconIndirect(&info);
  // CreateIconIndirect makes its own copies, so both bitmaps are freed here whether it succeeded
  // or not.
  DeleteObject(mask);
  DeleteObject(colour);
  return made;
}

}  // namespace

// What one window owns. The window's user data holds this object's address, so it must stay in
// place while the window exists, and the program's state must outlive it.
struct NativeWindow::State {
  State(NativeProgram::State& p, int f, const WindowStyle& s) : program(p), form(f), style(s) {}

  NativeProgram::State& program;
  int form;
  WindowStyle style;
  HWND hwnd = nullptr;
  HDC memory = nullptr;
  HBITMAP dib = nullptr;
  // The bitmap the memory DC started with; it goes back in before dib is deleted.
  HGDIOBJ dibWas = nullptr;
  std::uint32_t* bits = nullptr;
  int width = 0, height = 0;
  HBRUSH background = nullptr;
  // As 0xRRGGBB, like the bitmap's pixels. A COLORREF has red and blue the other way round, so it
  // is taken apart before it goes to RGB.
  std::uint32_t backgroundRgb = 0xf0f0f0;
  HICON icon = nullptr;
  std::unordered_map<int, Child> children;  // by child id
  // Ids are not reused, so a late WM_COMMAND of a removed control cannot reach a newer one.
  int nextChild = kFirstChild;

  // A bitmap still selected into a DC cannot be deleted, so the first one is selected back
  // beforehand. A second call does nothing, as dib is null by then.
  void freeBitmap() {
    if (!dib) return;
    SelectObject(memory, dibWas);
    DeleteObject(dib);
    dib = nullptr;
    bits = nullptr;
  }

  // The client area's bitmap, as large as it is.
  void makeBitmap(int w, int h) {
    freeBitmap();
    // A bitmap needs at least one pixel each way, so an empty client area gets 1 x 1.
    width = std::max(w, 1);
    height = std::max(h, 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    // If creation failed, dib and bits are both null: WM_PAINT then copies nothing and pixels()
    // returns null.
    bits = static_cast<std::uint32_t*>(pixels);
    if (dib) {
      dibWas = SelectObject(memory, dib);
      std::fill_n(bits, static_cast<std::size_t>(width) * height, backgroundRgb);
    }
  }

  // The map is keyed by the id that WM_COMMAND brings, not by the component id, hence the walk.
  Child* childById(int id) {
    for (auto& [childId, child] : children) {
      if (child.control == id) return &child;
    }
    return nullptr;
  }

  // Finds the control's child or creates it at first use, without a size and hidden, for the
  // caller to place and show. The reference stays valid while other children are added, since an
  // unordered_map does not move its elements, but not after this child is erased.
  Child& childFor(int control, const wchar_t* className, DWORD childStyle) {
    if (Child* known = childById(control)) return *known;
    const int id = nextChild++;
    Child& c = children[id];
    c.control = control;
    // For a child window the menu argument carries its id.
    c.hwnd = CreateWindowExW(0, className, L"", WS_CHILD | childStyle, 0, 0, 0, 0, hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), program.instance, nullptr);
    return c;
  }

  void setFont(Child& c, const FontSpec& wanted) {
    if (c.font && c.shown == wanted) return;
    // Points at the design's logical inch: the dpi given is 96 times the whole scale factor.
    const int pixels = -static_cast<int>(std::lround(wanted.points * static_cast<float>(wanted.pixelsPerInch) / 72.0F));
    // A negative height means the height of the characters, without the leading. 8 points at 96
    // per inch give 10.67, so -11; at 192 per inch they give 21.33, so -21.
    HFONT made = CreateFontW(pixels, 0, 0, 0, wanted.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             static_cast<DWORD>(wanted.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wide(wanted.face).c_str());
    // The control uses the handle it is given and keeps no copy, so it gets the new font before
    // the old one is deleted.
    SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
    if (c.font) DeleteObject(c.font);
    c.font = made;
    c.shown = wanted;
  }

  // Returns 0 when no visible child is the default; child ids start at 100, so 0 cannot be
  // mistaken for one.
  int defaultChild() const {
    for (const auto& [id, c] : children) {
      if (c.isDefault && IsWindowVisible(c.hwnd)) return id;
    }
    return 0;
  }
};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The constructor stores the State after CreateWindowExW has returned and the destructor clears
  // it before DestroyWindow, so messages sent during either call find null and get the default
  // handling.
  auto* w = reinterpret_cast<NativeWindow::State*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!w) return DefWindowProcW(hwnd, message, wParam, lParam);
  NativeInput& input = w->program.input;
  LRESULT result = 0;
  if (handleCommonMessage(w->program, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_MOUSEACTIVATE:
      // The press itself still arrives; the active window just stays as it is.
      if (w->style.canvas) return MA_NOACTIVATE;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      // Buttons are 1 left, 2 right and 4 middle. The shift value adds 1 for Shift, 2 for Ctrl and
      // 4 for Alt, so Shift with Alt gives 5. wParam has no flag for Alt, so its key state is
      // asked.
      const int button = message == WM_LBUTTONDOWN ? 1 : message == WM_RBUTTONDOWN ? 2 : 4;
      const int shift =
          ((wParam & MK_SHIFT) ? 1 : 0) | ((wParam & MK_CONTROL) ? 2 : 0) | (GetKeyState(VK_MENU) < 0 ? 4 : 0);
      input.pressed(w->form, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, shift);
      return 0;
    }
    case WM_CLOSE:
      // The run time decides whether the form closes.
      input.closeRequested(w->form);
      // Not passed on to DefWindowProcW, which would destroy the window.
      return 0;
    case WM_ERASEBKGND: return 1;  // every pixel is painted from the bitmap
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint runs even without a bitmap: it marks the area as painted, and without it
      // WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &paint);
      const RECT& r = paint.rcPaint;
      if (w->dib) BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, w->memory, r.left, r.top, SRCCOPY);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Text gets the same backing colour as the brush returned, so a label blends into its form.
      SetBkColor(reinterpret_cast<HDC>(wParam),
                 RGB((w->backgroundRgb >> 16) & 0xff, (w->backgroundRgb >> 8) & 0xff, w->backgroundRgb & 0xff));
      return reinterpret_cast<LRESULT>(w->background);
    case DM_GETDEFID:
      // Dialog key handling asks this on Enter. Given 0, it sends IDOK, which WM_COMMAND passes to
      // keyButton.
      if (const int id = w->defaultChild()) return MAKELRESULT(id, DC_HASDEFID);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      auto child = w->children.find(id);
      if (child != w->children.end()) {
        if (HIWORD(wParam) == BN_CLICKED) input.clicked(child->second.control);
      } else if (id == IDOK || id == IDCANCEL) {
        input.keyButton(w->form, id == IDCANCEL);
      }
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

NativeWindow::NativeWindow(NativeProgram& program, int form, const WindowStyle& style)
    : state_(std::make_unique<State>(program.state(), form, style)) {
  State& s = *state_;
  s.memory = CreateCompatibleDC(nullptr);
  s.background = CreateSolidBrush(RGB(0xf0, 0xf0, 0xf0));
  // Without a taskbar button a window is owned, by the hidden owner of the program.
  const HWND owner = style.taskbar ? nullptr : s.program.owner;
  // Made hidden and tiny; place gives it its position and size, and show makes it visible.
  s.hwnd = CreateWindowExW(exStyleOf(style), kWindowClass, L"", styleOf(style), 0, 0, 1, 1, owner, nullptr,
                           s.program.instance, nullptr);
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
  s.makeBitmap(1, 1);
}

NativeWindow::~NativeWindow() {
  State& s = *state_;
  SetWindowLongPtrW(s.hwnd, GWLP_USERDATA, 0);
  for (auto& [id, c] : s.children) {
    if (c.font) DeleteObject(c.font);
  }
  DestroyWindow(s.hwnd);  // and its children
  // The bitmap goes before the DC, because freeBitmap still has to select the first bitmap back
  // into it.
  s.freeBitmap();
  DeleteDC(s.memory);
  DeleteObject(s.background);
  if (s.icon) DestroyIcon(s.icon);
}

void NativeWindow::setStyle(const WindowStyle& style) {
  State& s = *state_;
  if (style == s.style) return;
  const bool topmostChanged = style.topmost != s.style.topmost;
  // Also true when just topmost differs, since exStyleOf includes that bit.
  const bool frameChanged = styleOf(style) != styleOf(s.style) || exStyleOf(style) != exStyleOf(s.style);
  s.style = style;
  if (frameChanged) {
    // WS_VISIBLE is carried over, as writing the style without it would mark a shown window as
    // hidden.
    SetWindowLongPtrW(s.hwnd, GWL_STYLE,
                      static_cast<LONG_PTR>(styleOf(style) | (GetWindowLongPtrW(s.hwnd, GWL_STYLE) & WS_VISIBLE)));
    SetWindowLongPtrW(s.hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyleOf(style) & ~WS_EX_TOPMOST));
    // Windows keeps using the old frame's measures until SWP_FRAMECHANGED makes it compute them
    // again.
    SetWindowPos(s.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  // The topmost band is joined and left through the order, as SetWindowPos documents.
  if (topmostChanged || frameChanged) {
    SetWindowPos(s.hwnd, style.topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void NativeWindow::setCaption(const std::string& caption) { SetWindowTextW(state_->hwnd, wide(caption).c_str()); }

void NativeWindow::setIcon(const IconPixels* icon) {
  State& s = *state_;
  HICON made = icon ? makeIcon(*icon) : nullptr;
  SendMessageW(s.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(made));
  SendMessageW(s.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(made));
  // The window has its new icon by now, so the old handle is no longer in use.
  if (s.icon) DestroyIcon(s.icon);
  s.icon = made;
}

// Affects the controls and bitmaps made later. Pixels already in the bitmap stay as they are until
// drawn over.
void NativeWindow::setBackground(std::uint32_t rgb) {
  State& s = *state_;
  if (rgb == s.backgroundRgb) return;
  s.backgroundRgb = rgb;
  DeleteObject(s.background);
  s.background = CreateSolidBrush(RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
  for (auto& [id, c] : s.children) InvalidateRect(c.hwnd, nullptr, TRUE);
}

// client is the client area in device pixels of the screen; a framed window's outer rectangle is
// computed around it. True means that the bitmap is new and holds just the background, so the
// caller must draw it whole.
bool NativeWindow::place(const Box& client) {
  State& s = *state_;
  RECT frame = toRect(client);
  if (!s.style.canvas) {
    AdjustWindowRectExForDpi(&frame, styleOf(s.style), FALSE, exStyleOf(s.style), GetDpiForWindow(s.hwnd));
  }
  RECT now{};
  GetWindowRect(s.hwnd, &now);
  if (now.left != frame.left || now.top != frame.top || now.right != frame.right || now.bottom != frame.bottom) {
    // A canvas paints what it shows itself, at once, after its shape: nothing is drawn for it meanwhile.
    const UINT redraw = s.style.canvas ? SWP_NOREDRAW | SWP_NOCOPYBITS : 0;
    SetWindowPos(s.hwnd, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | redraw);
  }
  // The same lower limit as in makeBitmap. Without it a width of 0 would differ from the stored 1
  // and bring a new bitmap at each call.
  const int w = std::max(client.right - client.left, 1), h = std::max(client.bottom - client.top, 1);
  if (w == s.width && h == s.height) return false;
  s.makeBitmap(w, h);
  return true;
}

std::uint32_t* NativeWindow::pixels() { return state_->bits; }
// Counted in pixels, not bytes; rows of 32-bit pixels have no padding.
int NativeWindow::stride() const { return state_->width; }

// Null takes the shape away and leaves the plain window; an empty list gives an empty region,
// which shows nothing. The rectangles are in device pixels from the window's corner.
void NativeWindow::setShape(const std::vector<Box>* rects) {
  State& s = *state_;
  HRGN region = nullptr;
  if (rects) {
    // One call for the whole list, laid out as RGNDATA: a header, then the rectangles.
    std::vector<std::byte> data(sizeof(RGNDATAHEADER) + rects->size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(rects->size());
    header->nRgnSize = static_cast<DWORD>(rects->size() * sizeof(RECT));
    RECT bound{0, 0, 0, 0};
    auto* out = reinterpret_cast<RECT*>(data.data() + sizeof(RGNDATAHEADER));
    for (std::size_t i = 0; i < rects->size(); ++i) {
      out[i] = toRect((*rects)[i]);
      if (i == 0) {
        bound = out[i];
      } else {
        // Grows to hold what came so far: {0, 0, 4, 4} and {2, 3, 9, 5} give {0, 0, 9, 5}.
        bound = {std::min(bound.left, out[i].left), std::min(bound.top, out[i].top),
                 std::max(bound.right, out[i].right), std::max(bound.bottom, out[i].bottom)};
      }
    }
    header->rcBound = bound;
    region = rects->empty() ? CreateRectRgn(0, 0, 0, 0)
                            : ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                                              reinterpret_cast<const RGNDATA*>(data.data()));
    if (!region) return;  // the window keeps the shape it has
  }
  // The window owns the region from here on. Not redrawn: the back end repaints what the change shows.
  SetWindowRgn(s.hwnd, region, FALSE);
}

void NativeWindow::repaint(const std::vector<Box>& areas) {
  State& s = *state_;
  for (const Box& b : areas) {
    const RECT r = toRect(b);
    InvalidateRect(s.hwnd, &r, FALSE);
  }
  UpdateWindow(s.hwnd);  // paints now, not at the next pass of the loop
}

void NativeWindow::show(bool visible) {
  State& s = *state_;
  if (visible == shown()) return;
  if (!visible) {
    ShowWindow(s.hwnd, SW_HIDE);
    return;
  }
  ShowWindow(s.hwnd, s.style.canvas ? SW_SHOWNOACTIVATE : SW_SHOW);
  if (!s.style.canvas) SetForegroundWindow(s.hwnd);
}

bool NativeWindow::shown() const { return IsWindowVisible(state_->hwnd) != FALSE; }

void NativeWindow::raise() {
  State& s = *state_;
  // Each call puts the window on top of its own band, topmost or not, so calls made from the
  // bottom up rebuild an order.
  SetWindowPos(s.hwnd, s.style.topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void NativeWindow::enable(bool enabled) { EnableWindow(state_->hwnd, enabled ? TRUE : FALSE); }

void NativeWindow::setLabel(int id, const Box& at, const std::string& text, const FontSpec& font, bool visible) {
  State& s = *state_;
  // SS_NOPREFIX shows an ampersand as it is instead of underlining the letter after it.
  Child& c = s.childFor(id, L"STATIC", SS_LEFT | SS_NOPREFIX);
  s.setFont(c, font);
  SetWindowTextW(c.hwnd, wide(text).c_str());
  SetWindowPos(c.hwnd, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void NativeWindow::setButton(int id, const Box& at, const std::string& text, const FontSpec& font, bool isDefault,
                             bool visible) {
  State& s = *state_;
  Child& c = s.childFor(id, L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
  s.setFont(c, font);
  c.isDefault = isDefault;
  // This changes the look; which button Enter presses comes from isDefault, through DM_GETDEFID.
  SendMessageW(c.hwnd, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  SetWindowTextW(c.hwnd, wide(text).c_str());
  SetWindowPos(c.hwnd, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(c.hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

void NativeWindow::removeControl(int id) {
  State& s = *state_;
  for (auto it = s.children.begin(); it != s.children.end(); ++it) {
    if (it->second.control != id) continue;
    DestroyWindow(it->second.hwnd);
    if (it->second.font) DeleteObject(it->second.font);
    // The iterator is invalid after this, so the loop has to be left at once.
    s.children.erase(it);
    return;
  }
}

// Prefers the visible default button, or else takes the first visible child with a tab stop, in
// the map's order, which is not fixed. Labels have no tab stop and are passed over.
void NativeWindow::focusButton() {
  State& s = *state_;
  HWND first = nullptr;
  for (const auto& [id, c] : s.children) {
    if (!IsWindowVisible(c.hwnd) || (GetWindowLongPtrW(c.hwnd, GWL_STYLE) & WS_TABSTOP) == 0) continue;
    if (c.isDefault) {
      SetFocus(c.hwnd);
      return;
    }
    if (!first) first = c.hwnd;
  }
  if (first) SetFocus(first);
}

void NativeWindow::report() const { reportWindow(state_->program, state_->hwnd, "window"); }

}  // namespace platform::win32
