/*
 * Carries property changes of forms and controls to their bitmaps, their native windows and the
 * back end. Setters for place and size funnel into Move, which stores twips and, for forms and
 * picture boxes, resizes the bitmap in pixels. Controls report through changed(), forms through
 * their Window or windowChanged. Forms keep plain pointers to their controls and menus, so
 * construction and destruction order matters throughout.
 */
#include "rgn/platform/forms/forms.h"

#include <algorithm>

#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/objects.h"
#include "rgn/platform/gdi/window.h"

namespace platform {

Component::Component() : id_(sys().registerComponent(*this)) {}
Component::~Component() { sys().unregisterComponent(id_); }

// The device context points at the surface, so surface_ must stay declared before hdc_ in the
// class.
MemoryBitmap::MemoryBitmap(int width, int height, std::uint32_t background)
    : surface_(std::make_unique<Surface>(width, height, background)),
      hdc_(sys().handles().add(ObjectKind::DeviceContext, std::make_unique<DeviceContext>(surface_.get()))) {}

HWND Form::hWnd() const { return window_->hwnd(); }

// Runs before the members go, so the handle is gone before the surface its context points to.
MemoryBitmap::~MemoryBitmap() { sys().handles().remove(hdc_, ObjectKind::DeviceContext); }

// ---------------------------------------------------------------- Control

Control::Control(Form& parent, std::string name, int index) : parent_(parent), name_(std::move(name)), index_(index) {
  parent_.controls_.push_back(this);
}

Control::~Control() {
  // The back end is told while the id is still registered, because the Component base is destroyed
  // last.
  sys().backend().controlDestroyed(*this);
  std::erase(parent_.controls_, this);
}

void Control::changed() { sys().backend().controlChanged(*this); }

void Control::setVisible(bool v) {
  visible_ = v;
  changed();
}

// Goes through the virtual overload, so moving a picture box also reaches its bitmap code.
void Control::Move(float left, float top) { Move(left, top, width_, height_); }

void Control::Move(float left, float top, float width, float height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0.0F);
  height_ = std::max(height, 0.0F);
  changed();
}

RECT Control::pixelRect() const {
  const ScreenMetrics m = sys().metrics();
  const int x = nearestPixels(left_, m.twipsPerPixelX);
  const int y = nearestPixels(top_, m.twipsPerPixelY);
  // The size is converted apart from the position, so a control keeps its pixel width wherever it
  // stands. At 15 twips per pixel, left 150 and width 300 give columns 10 to 30.
  return {x, y, x + nearestPixels(width_, m.twipsPerPixelX), y + nearestPixels(height_, m.twipsPerPixelY)};
}

// ---------------------------------------------------------------- PictureBox

PictureBox::PictureBox(Form& parent, std::string name, int index)
    : Control(parent, std::move(name), index), bitmap_(0, 0, toPixel(RGB(255, 255, 255))) {}

void PictureBox::setBackColor(COLORREF colour) {
  backColor_ = colour;
  bitmap_.surface().clear(toPixel(colour));
  changed();
}

void PictureBox::setContainer(Form& form) {
  // Only the form itself can hold a picture box here.
  (void)form;
  changed();
}

void PictureBox::Move(float left, float top, float width, float height) {
  // The base has to store the new size first, since pixelRect reads it. The bitmap then matches
  // the rectangle the composer uses.
  Control::Move(left, top, width, height);
  const RECT r = pixelRect();
  bitmap_.surface().resize(r.right - r.left, r.bottom - r.top);
}

void PictureBox::Cls() { bitmap_.surface().clear(toPixel(backColor_)); }

void PictureBox::PaintPicture(const Picture& picture, float x, float y, DWORD rop) {
  // Other raster operations paint nothing.
  if (rop != SRCCOPY) return;
  const ScreenMetrics m = sys().metrics();
  // The clip lives in the device context, not in the surface. Looking it up here is what makes an
  // earlier SelectClipRgn on hDC() take effect; with no clip the whole picture is drawn.
  const auto* dc = sys().handles().get<DeviceContext>(bitmap_.hdc(), ObjectKind::DeviceContext);
  bitmap_.surface().draw(picture, nearestPixels(x, m.twipsPerPixelX), nearestPixels(y, m.twipsPerPixelY),
                         dc ? dc->clipOrNull() : nullptr);
}

// ---------------------------------------------------------------- Image, Timer, MenuItem

void Image::setPicture(std::shared_ptr<const Picture> picture) {
  picture_ = std::move(picture);
  changed();
}

Timer::Timer(Form& parent, std::string name, int interval) : Control(parent, std::move(name)), interval_(interval) {}

// Stops the timer while it is still a whole Timer, before the Control destructor reports it gone.
Timer::~Timer() { sys().backend().timerStopped(*this); }

void Timer::setInterval(int ms) {
  // Setting the same interval again leaves a running countdown alone.
  if (ms == interval_) return;
  interval_ = std::max(ms, 0);
  restart();
}

void Timer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

void Timer::restart() {
  // An enabled timer with interval 0 stays stopped. Setting 500 on a disabled one only stores the
  // value, and the later setEnabled(true) starts it.
  if (enabled_ && interval_ > 0 && !sys().ended()) {
    sys().backend().timerStarted(*this);
  } else {
    sys().backend().timerStopped(*this);
  }
}

MenuItem::MenuItem(Form& owner, std::string name, std::string caption, int index)
    : Caption(std::move(caption)), owner_(owner), name_(std::move(name)), index_(index) {
  // Only top-level items enter the form's list; nested ones go to their parent's. Nothing takes
  // the pointer out again, so an item must live as long as the list is used.
  owner_.menus_.push_back(this);
}

MenuItem::MenuItem(MenuItem& parent, std::string name, std::string caption, int index)
    : Caption(std::move(caption)), owner_(parent.owner_), parent_(&parent), name_(std::move(name)), index_(index) {
  parent.items_.push_back(this);
}

// ---------------------------------------------------------------- Form

RECT Line::strokeRect() const {
  const ScreenMetrics m = sys().metrics();
  const int x1 = nearestPixels(std::min(x1_, x2_), m.twipsPerPixelX);
  const int x2 = nearestPixels(std::max(x1_, x2_), m.twipsPerPixelX);
  const int y1 = nearestPixels(std::min(y1_, y2_), m.twipsPerPixelY);
  const int y2 = nearestPixels(std::max(y1_, y2_), m.twipsPerPixelY);
  const int width = std::max(borderWidth_, 1);
  // The ends may come in either order, and a flat line still gets its thickness: from (150, 300)
  // to (1500, 300) at 15 twips per pixel and width 1 the box is {10, 20, 100, 21}.
  return {x1, y1, std::max(x2, x1 + width), std::max(y2, y1 + width)};
}

Form::Form(std::string name)
    : name_(std::move(name)),
      bitmap_(0, 0, toPixel(RGB(240, 240, 240))),
      window_(std::make_unique<Window>(sys().services(), *this)),
      caption_(name_) {}

// Defined here, where Window and Surface are complete types. Members go in reverse order, so
// added_ destroys its controls while controls_ still exists for them to leave.
Form::~Form() = default;

void Form::updateWindowGeometry() {
  const ScreenMetrics m = sys().metrics();
  const int x = nearestPixels(left_, m.twipsPerPixelX);
  const int y = nearestPixels(top_, m.twipsPerPixelY);
  const int w = std::max(nearestPixels(width_, m.twipsPerPixelX), 0);
  const int h = std::max(nearestPixels(height_, m.twipsPerPixelY), 0);
  // The bitmap is resized before the window, so a repaint set off by setGeometry finds it at the
  // new size.
  bitmap_.surface().resize(w, h);
  window_->setGeometry(x, y, w, h);
}

void Form::Move(float left, float top, float width, float height) {
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0.0F);
  height_ = std::max(height, 0.0F);
  updateWindowGeometry();
}

void Form::setClientSize(float width, float height) { Move(left_, top_, width, height); }

bool Form::Visible() const { return window_->visible(); }

void Form::setVisible(bool visible) {
  // Only a hidden form is raised; showing a visible one again keeps its place in the stack.
  if (visible && !window_->visible()) sys().raise(*window_);
  window_->setVisible(visible);
}

void Form::setBackColor(COLORREF colour) {
  backColor_ = colour;
  bitmap_.surface().clear(toPixel(colour));
  window_->contentChanged();
}

void Form::setCaption(std::string text) {
  caption_ = std::move(text);
  sys().backend().windowChanged(*window_, ChangeCaption);
}

void Form::setBorderStyle(int v) {
  borderStyle_ = v;
  // Shares the caption's flag, so the flag alone does not tell which of the two changed.
  sys().backend().windowChanged(*window_, ChangeCaption);
}

void Form::Cls() {
  bitmap_.surface().clear(toPixel(backColor_));
  window_->contentChanged();
}

Control* Form::findControl(std::string_view name) const {
  // The match is exact, and of several controls with one name the first added wins.
  auto found = std::find_if(controls_.begin(), controls_.end(), [&](Control* c) { return c->Name() == name; });
  return found == controls_.end() ? nullptr : *found;
}

void Form::PopupMenu(MenuItem& menu) { sys().popupMenu(*this, menu); }

void Form::Show(bool modal) {
  if (modal) {
    sys().showModal(*this);
    return;
  }
  // Centred before it appears, and only when hidden, so a second Show does not pull a moved form
  // back.
  if (startUpPosition_ == 2 && !Visible()) sys().centre(*this);
  setVisible(true);
}

// ---------------------------------------------------------------- Screen and friends

namespace Screen {
float Width() {
  // One reading supplies both the size and the scale, so the two belong together even if the
  // display changes between calls.
  const ScreenMetrics m = sys().metrics();
  return exactTwips(m.width, m.twipsPerPixelX);
}
float Height() {
  const ScreenMetrics m = sys().metrics();
  return exactTwips(m.height, m.twipsPerPixelY);
}
float TwipsPerPixelX() { return sys().metrics().twipsPerPixelX; }
float TwipsPerPixelY() { return sys().metrics().twipsPerPixelY; }
}  // namespace Screen

int MsgBox(const std::string& text, int style) { return sys().msgBox(text, style); }
void DoEvents() { sys().doEvents(); }
// The reason passed on marks the unload as asked for by code, not by the window's own menu.
void Unload(Form& form) { sys().unload(form, vbFormCode); }
void End() { sys().end(); }

}  // namespace platform
