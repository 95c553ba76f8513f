// The forms run time: forms and their controls with designer-style
// properties. Every property change goes through the form, so the back end
// sees it. Sizes and places are twips; the window model underneath is pixels.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rgn/platform/gdi/picture.h"
#include "rgn/platform/gdi/wintypes.h"

namespace platform {

class System;
class Form;
class Surface;
class Window;

// Message box styles and answers.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbYesNo = 4;
inline constexpr int vbOK = 1;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// Unload reasons passed to QueryUnload.
inline constexpr int vbFormControlMenu = 0;
inline constexpr int vbFormCode = 1;

// Mouse buttons.
inline constexpr int vbLeftButton = 1;
inline constexpr int vbRightButton = 2;
inline constexpr int vbMiddleButton = 4;

// Anything an event can be addressed to; ids are never reused.
class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  int id() const { return id_; }

 private:
  int id_;
};

// A bitmap in memory with its own device context, as forms and picture boxes keep.
class MemoryBitmap {
 public:
  MemoryBitmap(int width, int height, std::uint32_t background);
  ~MemoryBitmap();
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  Surface& surface() { return *surface_; }
  const Surface& surface() const { return *surface_; }
  HDC hdc() const { return hdc_; }

 private:
  std::unique_ptr<Surface> surface_;
  HDC hdc_;
};

struct Font {
  std::string name = "MS UI Gothic";
  float size = 9.0F;
  bool bold = false;
  int charset = 128;
};

class Control : public Component {
 public:
  Control(Form& parent, std::string name, int index = -1);
  ~Control() override;

  Form& Parent() const { return parent_; }
  const std::string& Name() const { return name_; }
  int Index() const { return index_; }

  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  bool Visible() const { return visible_; }
  void setLeft(float v) { Move(v, top_, width_, height_); }
  void setTop(float v) { Move(left_, v, width_, height_); }
  void setWidth(float v) { Move(left_, top_, v, height_); }
  void setHeight(float v) { Move(left_, top_, width_, v); }
  void setVisible(bool v);
  void Move(float left, float top);
  virtual void Move(float left, float top, float width, float height);

  // The control's place in its form's client area, in pixels.
  RECT pixelRect() const;

 protected:
  void changed();

 private:
  Form& parent_;
  std::string name_;
  int index_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

class PictureBox : public Control {
 public:
  PictureBox(Form& parent, std::string name, int index = -1);

  COLORREF BackColor() const { return backColor_; }
  void setBackColor(COLORREF colour);
  int BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int v) {
    borderStyle_ = v;
    changed();
  }
  int Appearance() const { return appearance_; }
  void setAppearance(int v) {
    appearance_ = v;
    changed();
  }
  bool AutoRedraw() const { return autoRedraw_; }
  void setAutoRedraw(bool v) { autoRedraw_ = v; }
  Form& Container() const { return Parent(); }
  void setContainer(Form& form);

  using Control::Move;
  void Move(float left, float top, float width, float height) override;

  HDC hDC() const { return bitmap_.hdc(); }
  void Cls();
  // Paints the whole picture with its top-left corner at (x, y) twips.
  void PaintPicture(const Picture& picture, float x, float y, DWORD rop = SRCCOPY);
  const Surface& surface() const { return bitmap_.surface(); }

  std::function<void(int button, int shift, float x, float y)> onMouseDown;
  std::function<void()> onClick;

 private:
  MemoryBitmap bitmap_;
  COLORREF backColor_ = RGB(255, 255, 255);
  int borderStyle_ = 1;
  int appearance_ = 1;
  bool autoRedraw_ = false;
};

class Image : public Control {
 public:
  using Control::Control;
  const std::shared_ptr<const Picture>& GetPicture() const { return picture_; }
  void setPicture(std::shared_ptr<const Picture> picture);

 private:
  std::shared_ptr<const Picture> picture_;
};

class Label : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
  }
  const platform::Font& GetFont() const { return font_; }
  void setFont(platform::Font font) {
    font_ = std::move(font);
    changed();
  }

 private:
  std::string caption_;
  platform::Font font_;
};

class CommandButton : public Control {
 public:
  using Control::Control;
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string text) {
    caption_ = std::move(text);
    changed();
  }
  bool Default() const { return default_; }
  void setDefault(bool v) {
    default_ = v;
    changed();
  }
  bool Cancel() const { return cancel_; }
  void setCancel(bool v) {
    cancel_ = v;
    changed();
  }

  std::function<void()> onClick;

 private:
  std::string caption_;
  bool default_ = false;
  bool cancel_ = false;
};

class Line : public Control {
 public:
  using Control::Control;
  float X1() const { return x1_; }
  float Y1() const { return y1_; }
  float X2() const { return x2_; }
  float Y2() const { return y2_; }
  // Moves both ends at once.
  void set(float x1, float y1, float x2, float y2) {
    x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    changed();
  }
  int BorderWidth() const { return borderWidth_; }
  void setBorderWidth(int v) {
    borderWidth_ = v;
    changed();
  }
  // Until one is set, the line takes the platform's window-text colour.
  bool hasBorderColor() const { return hasBorderColor_; }
  COLORREF BorderColor() const { return borderColor_; }
  void setBorderColor(COLORREF colour) {
    borderColor_ = colour;
    hasBorderColor_ = true;
    changed();
  }
  // The box between its ends, at least BorderWidth thick, in its form's pixels.
  RECT strokeRect() const;
  std::uint32_t pixelColour() const { return hasBorderColor_ ? toPixel(borderColor_) : 0x000000u; }

 private:
  float x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int borderWidth_ = 1;
  bool hasBorderColor_ = false;
  COLORREF borderColor_ = RGB(0, 0, 0);
};

class Timer : public Control {
 public:
  Timer(Form& parent, std::string name, int interval = 0);
  ~Timer() override;

  int Interval() const { return interval_; }
  void setInterval(int ms);
  bool Enabled() const { return enabled_; }
  // Enabling starts a full interval from this moment.
  void setEnabled(bool enabled);

  std::function<void()> onTimer;
  // Whether the tick's handler is running; only the run time sets it.
  bool ticking() const { return ticking_; }

 private:
  friend class System;
  void restart();

  int interval_;
  bool enabled_ = false;
  bool ticking_ = false;
};

class MenuItem : public Component {
 public:
  MenuItem(Form& owner, std::string name, std::string caption, int index = -1);
  MenuItem(MenuItem& parent, std::string name, std::string caption, int index = -1);

  const std::string& Name() const { return name_; }
  int Index() const { return index_; }
  Form& Owner() const { return owner_; }
  MenuItem* ParentItem() const { return parent_; }
  const std::vector<MenuItem*>& items() const { return items_; }

  std::string Caption;
  bool Visible = true;
  bool Checked = false;
  bool Enabled = true;
  bool isSeparator() const { return Caption == "-"; }

  std::function<void(int index)> onClick;

 private:
  Form& owner_;
  MenuItem* parent_ = nullptr;
  std::string name_;
  int index_;
  std::vector<MenuItem*> items_;
};

class Form : public Component {
 public:
  explicit Form(std::string name);
  ~Form() override;

  const std::string& Name() const { return name_; }

  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const { return width_; }
  float Height() const { return height_; }
  void setLeft(float v) { Move(v, top_, width_, height_); }
  void setTop(float v) { Move(left_, v, width_, height_); }
  void setWidth(float v) { Move(left_, top_, v, height_); }
  void setHeight(float v) { Move(left_, top_, width_, v); }
  void Move(float left, float top, float width, float height);
  bool Visible() const;
  void setVisible(bool visible);

  COLORREF BackColor() const { return backColor_; }
  // As with the platform, a new back colour erases the persistent image.
  void setBackColor(COLORREF colour);
  const std::string& Tag() const { return tag_; }
  void setTag(std::string text) { tag_ = std::move(text); }
  const std::string& Caption() const { return caption_; }
  void setCaption(std::string text);
  bool AutoRedraw() const { return autoRedraw_; }
  void setAutoRedraw(bool v) { autoRedraw_ = v; }
  int BorderStyle() const { return borderStyle_; }
  void setBorderStyle(int v);
  bool ShowInTaskbar() const { return showInTaskbar_; }
  void setShowInTaskbar(bool v) { showInTaskbar_ = v; }
  bool MaxButton() const { return maxButton_; }
  void setMaxButton(bool v) { maxButton_ = v; }
  bool MinButton() const { return minButton_; }
  void setMinButton(bool v) { minButton_ = v; }
  // 2 centres the form on the screen each time it is shown.
  int StartUpPosition() const { return startUpPosition_; }
  void setStartUpPosition(int v) { startUpPosition_ = v; }
  const std::shared_ptr<const Picture>& Icon() const { return icon_; }
  void setIcon(std::shared_ptr<const Picture> icon) { icon_ = std::move(icon); }
  // The client area in twips, for forms with a border.
  void setClientSize(float width, float height);

  HWND hWnd() const;
  HDC hDC() const { return bitmap_.hdc(); }
  void Cls();

  // The controls collection: designed controls and those added by name.
  const std::vector<Control*>& Controls() const { return controls_; }
  Control* findControl(std::string_view name) const;
  // Returns nullptr, adding nothing, when the name is already taken.
  template <class C>
  C* addControl(const std::string& name) {
    if (findControl(name)) return nullptr;
    auto control = std::make_unique<C>(*this, name);
    C* raw = control.get();
    added_.push_back(std::move(control));
    return raw;
  }

  const std::vector<MenuItem*>& menus() const { return menus_; }

  void PopupMenu(MenuItem& menu);
  // Shows the form; modal returns once the form has been unloaded.
  void Show(bool modal = false);
  void Hide() { setVisible(false); }

  Window& window() const { return *window_; }
  const Surface& surface() const { return bitmap_.surface(); }
  // Whether an unload of the form is under way; only the run time sets it.
  bool closing() const { return closing_; }

  // Event handlers, called by the run time.
  virtual void Form_Load() {}
  virtual void Form_MouseDown(int /*button*/, int /*shift*/, float /*x*/, float /*y*/) {}
  virtual void Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {}
  // The screen's size, its work area or its scale changed.
  virtual void Form_ScreenChange() {}

 private:
  friend class Control;
  friend class MenuItem;
  friend class System;
  void updateWindowGeometry();

  std::string name_;
  MemoryBitmap bitmap_;
  std::unique_ptr<Window> window_;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  COLORREF backColor_ = RGB(240, 240, 240);
  std::string tag_;
  std::string caption_;
  bool autoRedraw_ = false;
  int borderStyle_ = 2;
  bool showInTaskbar_ = true;
  bool maxButton_ = true;
  bool minButton_ = true;
  int startUpPosition_ = 0;
  std::shared_ptr<const Picture> icon_;
  std::vector<Control*> controls_;
  std::vector<std::unique_ptr<Control>> added_;
  std::vector<MenuItem*> menus_;
  bool closing_ = false;
};

// The screen, read afresh at every use.
namespace Screen {
float Width();
float Height();
float TwipsPerPixelX();
float TwipsPerPixelY();
}  // namespace Screen

int MsgBox(const std::string& text, int style = vbOKOnly);
void DoEvents();
void Unload(Form& form);
[[noreturn]] void End();

}  // namespace platform
