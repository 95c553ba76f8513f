/*
 * Keeps native windows in step with the run time's forms and carries Windows' input back to it.
 * Change notices set flags and dirty_; sync later walks the window stack, makes missing native
 * windows, brings style, pixels, shape and controls up to date and restores the order. Input
 * arrives with ids, is checked against loaded forms and modals_, and becomes an Event, after which
 * sync runs again if the run time reports a turn. Timers live in beats_ with their due times and
 * share one native wake-up, set for the earliest.
 */
#include "rgn/platform/win32/win32_backend.h"

#include <algorithm>
#include <cmath>

#include "rgn/platform/forms/compose.h"
#include "rgn/platform/forms/placement.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/win32/design_screen.h"

namespace platform::win32 {
namespace {

// A tick this close to its due time is due: the timer and the clock are read apart.
constexpr auto kSlack = std::chrono::microseconds(200);

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Decides in screenMayChange whether the program gets a screen change event. A field that is not
// compared here could change without one.
bool sameMetrics(const ScreenMetrics& a, const ScreenMetrics& b) {
  return a.width == b.width && a.height == b.height && a.workAreaHeight == b.workAreaHeight &&
         a.captionHeight == b.captionHeight && a.twipsPerPixelX == b.twipsPerPixelX &&
         a.twipsPerPixelY == b.twipsPerPixelY && a.workAreaLeft == b.workAreaLeft && a.workAreaTop == b.workAreaTop &&
         a.workAreaRight == b.workAreaRight;
}

// A rectangle of the form's pixels in device pixels of a native window whose corner is origin.
Box device(const RECT& r, const RECT& origin, int scale) {
  // With r {10, 5, 20, 9}, a corner at 8, 4 and scale 2 the result is {4, 2, 24, 10}.
  return {(r.left - origin.left) * scale, (r.top - origin.top) * scale, (r.right - origin.left) * scale,
          (r.bottom - origin.top) * scale};
}

WindowStyle styleFor(const Window& window) {
  const Form& form = window.form();
  WindowStyle s;
  // Border style 0 makes a canvas and 3 a dialog. A canvas gets no boxes and no taskbar button,
  // whatever the form's properties say.
  s.canvas = form.BorderStyle() == 0;
  s.dialog = form.BorderStyle() == 3;
  s.minimizeBox = !s.canvas && !s.dialog && form.MinButton();
  s.maximizeBox = !s.canvas && !s.dialog && form.MaxButton();
  s.taskbar = !s.canvas && form.ShowInTaskbar();
  s.topmost = window.topmost();
  return s;
}

IconPixels iconOf(const Picture& picture) {
  IconPixels icon{picture.width(), picture.height(), {}};
  icon.argb.reserve(static_cast<std::size_t>(picture.width()) * picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Alpha goes above the 24 bits of colour: alpha 255 and colour 0x102030 give 0xff102030.
      icon.argb.push_back((static_cast<std::uint32_t>(picture.alpha(x, y)) << 24) | (picture.pixel(x, y) & 0xffffffu));
    }
  }
  return icon;
}

// Flattens the visible part of a menu tree, with an End entry after each submenu. A command's
// number is its place in commands counted from 1, which leaves 0 free for no choice. With item ids
// 12 and 30 the second gets number 2, and popupMenu finds 30 in commands[1].
void addItems(const MenuItem& parent, std::vector<MenuEntry>& entries, std::vector<int>& commands) {
  for (const MenuItem* item : parent.items()) {
    if (!item->Visible) continue;
    if (item->isSeparator()) {
      entries.push_back({MenuEntry::Kind::Separator, {}, 0, false, true});
      continue;
    }
    const auto& children = item->items();
    // An item with no visible children is offered as a plain command.
    if (std::any_of(children.begin(), children.end(), [](const MenuItem* c) { return c->Visible; })) {
      entries.push_back({MenuEntry::Kind::Submenu, item->Caption, 0, false, item->Enabled});
      addItems(*item, entries, commands);
      entries.push_back({MenuEntry::Kind::End, {}, 0, false, true});
      continue;
    }
    commands.push_back(item->id());
    entries.push_back(
        {MenuEntry::Kind::Command, item->Caption, static_cast<int>(commands.size()), item->Checked, item->Enabled});
  }
}

}  // namespace

// A form's native window and what was last sent to it. syncWindow compares the form with these
// values and sends the differences, so a change made on native alone, without updating them, would
// later be missed or undone.
struct Win32Backend::Shown {
  Shown(NativeProgram& program, const Window& window, const WindowStyle& s)
      : native(program, window.form().id(), s), style(s) {}

  NativeWindow native;
  WindowStyle style;
  std::string caption;
  // False until a caption was sent, so that an empty first one is sent too.
  bool titled = false;
  const Picture* icon = nullptr;
  bool enabled = true;
  // The flags start as true, so the first sync sends the whole window.
  bool shapeChanged = true;
  bool repaintAll = true;
  bool controlsChanged = true;
  // A canvas's native window, in the canvas's pixels, and the screen it was placed for.
  std::optional<NativePlacement> placement;
  RECT frame{0, 0, 0, 0};
  RECT screen{0, 0, 0, 0};
  // 0 until the first sync; pressed asks scale() in that case.
  int scale = 0;
  // The shape the window has, in the canvas's pixels, with the corner it was sent for.
  std::optional<Region> sent;
  RECT sentFrame{0, 0, 0, 0};
};

// Reading the metrics here also sets scale_, which syncForm and popupMenu use without asking
// again.
Win32Backend::Win32Backend(Report report) : program_(*this, std::move(report)) { told_ = metrics(); }

Win32Backend::~Win32Backend() = default;

ScreenMetrics Win32Backend::metrics() const {
  // Kept until screenMayChange drops it, so the screen is not read at each sync.
  if (!metrics_) metrics_ = readMetrics();
  return *metrics_;
}

int Win32Backend::scale() const {
  // Called for its side effect: it fills scale_ if the metrics were not read yet.
  metrics();
  return scale_;
}

ScreenMetrics Win32Backend::readMetrics() const {
  const NativeScreen screen = readScreen();
  scale_ = wholeScale(screen.dpi);
  return designMetrics(screen);
}

// Native windows are made when a form first shows: many forms never do.
void Win32Backend::windowCreated(Window& /*window*/) {}

void Win32Backend::windowDestroyed(Window& window) {
  restacked_.erase(&window);
  shown_.erase(&window);
}

void Win32Backend::windowChanged(Window& window, unsigned changes) {
  if (Shown* s = shownOf(window)) {
    if (changes & (ChangeGeometry | ChangeShape)) s->shapeChanged = true;
    if (changes & ChangeContent) s->repaintAll = true;
  }
  // Kept outside Shown because the window may have no native one yet.
  if (changes & (ChangeStacking | ChangeVisibility)) restacked_.insert(&window);
  dirty_ = true;
}

void Win32Backend::controlChanged(Control& control) {
  if (Shown* s = shownOf(control.Parent().window())) {
    s->controlsChanged = true;
    // These kinds have no native child in syncControls, so a change of theirs is shown by drawing
    // the form again.
    if (dynamic_cast<PictureBox*>(&control) || dynamic_cast<Line*>(&control) || dynamic_cast<Image*>(&control)) {
      s->repaintAll = true;
    }
  }
  dirty_ = true;
}

void Win32Backend::controlDestroyed(Control& control) {
  if (Shown* s = shownOf(control.Parent().window())) {
    s->native.removeControl(control.id());
    s->repaintAll = true;
  }
  // beats_ is keyed by the control's address, so the entry must not outlive a timer; the wake-up
  // may then have to move to another one.
  if (beats_.erase(&control) > 0) wake();
  dirty_ = true;
}

// ---------------------------------------------------------------- timers

void Win32Backend::timerStarted(Timer& timer) {
  Beat& beat = beats_[&timer];
  const auto now = Clock::now();
  const std::chrono::milliseconds interval(timer.Interval());
  // Restarted from inside its own tick, as the game does every frame: the
  // next tick comes a full interval after this one was due, as on the
  // headless desktop, whose clock does not move while a handler runs.
  const bool keepsBeat = timer.ticking() && beat.fired + interval > now;
  // In milliseconds, with interval 50 and a tick that was due at 1000: a restart from its handler
  // at 1020 is due at 1050, but one at 1060 has lost the beat and is due at 1110.
  beat.due = (keepsBeat ? beat.fired : now) + interval;
  beat.running = true;
  wake();
}

void Win32Backend::timerStopped(Timer& timer) {
  auto found = beats_.find(&timer);
  if (found == beats_.end()) return;
  // The entry stays, so that a handler which stops and restarts its own timer still finds fired
  // for its beat.
  found->second.running = false;
  wake();
}

// Sets the one native wake-up to the earliest running beat, or cancels it when none runs. It must
// follow a change to beats_, or the wake-up would belong to an old due time. An overdue beat would
// give a negative wait, which is raised to zero.
void Win32Backend::wake() {
  std::optional<Clock::time_point> next;
  for (const auto& [timer, beat] : beats_) {
    if (beat.running && (!next || beat.due < *next)) next = beat.due;
  }
  if (!next) {
    program_.cancelWake();
    return;
  }
  program_.wakeAfter(std::max(*next - Clock::now(), Clock::duration::zero()));
}

// Collects what is due first and then runs it in order of due time, because a handler may start,
// stop or destroy timers and so change beats_ in the middle of a loop over it.
void Win32Backend::timerDue() {
  const auto now = Clock::now();
  std::vector<std::pair<Clock::time_point, const Control*>> due;
  for (const auto& [timer, beat] : beats_) {
    if (beat.running && beat.due <= now + kSlack) due.emplace_back(beat.due, timer);
  }
  std::sort(due.begin(), due.end());
  for (const auto& [at, control] : due) {
    // A tick before it may have stopped or freed this timer.
    auto found = beats_.find(control);
    // A due time other than the collected one means that the timer was restarted meanwhile, so
    // this tick no longer counts.
    if (found == beats_.end() || !found->second.running || found->second.due != at) continue;
    Beat& beat = found->second;
    const auto* timer = static_cast<const Timer*>(control);
    const std::chrono::milliseconds interval(timer->Interval());
    // Both times are set before the handler runs: a restart inside it reads fired, and it may free
    // the timer, so beat is not touched after input.
    beat.fired = beat.due;
    // Timers repeat until stopped, on their beat unless they fall behind it.
    beat.due = beat.fired + interval > now ? beat.fired + interval : now + interval;
    input(Event::tick(*timer));
  }
  wake();
}

// ---------------------------------------------------------------- input

void Win32Backend::input(const Event& event) {
  if (sys().input(event)) afterTurn();
}

void Win32Backend::afterTurn() {
  // Nothing is left that could ever run again.
  if (sys().forms().empty()) endProgram();
  sync();
}

// Native messages carry ids, since a form can be gone by the time one is handled. Null stands for
// an unknown id, a component that is no form and a form that is not loaded.
Form* Win32Backend::loadedForm(int id) const {
  if (!System::exists()) return nullptr;
  auto* form = dynamic_cast<Form*>(sys().component(id));
  return form && sys().isLoaded(*form) ? form : nullptr;
}

void Win32Backend::pressed(int formId, int x, int y, int button, int shift) {
  Form* form = loadedForm(formId);
  Shown* s = form ? shownOf(form->window()) : nullptr;
  // Asked here as well, because the native window is disabled no earlier than the next sync.
  if (!s || !takesInput(formId)) return;
  const Window& w = form->window();
  const int k = s->scale > 0 ? s->scale : scale();
  // A canvas's native window stands at its frame; a form's client area at the form's corner.
  const int fx = x / k + (s->style.canvas ? s->frame.left : 0);
  const int fy = y / k + (s->style.canvas ? s->frame.top : 0);
  // The screen position in device pixels, kept for popupMenu. A canvas at x 100 with its frame at
  // 20, pressed at 31 with scale 2, gives (100 + 20) * 2 + 31 = 271, while the form sees 31 / 2 +
  // 20 = 35.
  pressedAt_ = std::pair((w.x() + (s->style.canvas ? s->frame.left : 0)) * k + x,
                         (w.y() + (s->style.canvas ? s->frame.top : 0)) * k + y);
  if (onPress) onPress(*form, fx, fy, button);
  input(Event::press(w, fx, fy, button, shift));
}

void Win32Backend::closeRequested(int formId) {
  if (Form* form = loadedForm(formId)) input(Event::close(*form));
}

void Win32Backend::clicked(int controlId) {
  if (!System::exists()) return;
  auto* control = dynamic_cast<Control*>(sys().component(controlId));
  if (control && loadedForm(control->Parent().id()) && takesInput(control->Parent().id())) {
    input(Event::click(*control));
  }
}

void Win32Backend::keyButton(int formId, bool cancel) {
  Form* form = loadedForm(formId);
  if (!form || !takesInput(formId)) return;
  for (Control* control : form->Controls()) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button && button->Visible() && (cancel ? button->Cancel() : button->Default())) {
      input(Event::click(*button));
      // The click may have unloaded the form, so the walk over its controls must not go on.
      return;
    }
  }
}

void Win32Backend::screenMayChange() {
  metrics_.reset();
  const ScreenMetrics now = metrics();
  // Placement depends on the screen, so it is worked out again even if the compared metrics are
  // equal.
  for (auto& [window, s] : shown_) s->shapeChanged = true;
  dirty_ = true;
  if (!System::exists() || sameMetrics(now, told_)) {
    sync();
    return;
  }
  // Set before the event, so a further notice during its handler is compared with the values
  // already told.
  told_ = now;
  input(Event::screenChange());
}

void Win32Backend::sessionEnding() {
  // Windows ends the process once every program has answered: the program ends now, as its menu's exit does.
  if (System::exists()) sys().run([] { sys().end(); });
  endProgram();
}

// The last entry decides: with nested modal forms the newest takes input, and with an empty stack
// every form does.
bool Win32Backend::takesInput(int form) const { return modals_.empty() || modals_.back() == form; }

// ---------------------------------------------------------------- output

Win32Backend::Shown* Win32Backend::shownOf(const Window& window) const {
  auto found = shown_.find(&window);
  return found == shown_.end() ? nullptr : found->second.get();
}

// Returns null for a window without a native one that is not visible, so none is made for it. An
// existing one is returned even for a hidden form, because syncWindow still has to hide it.
Win32Backend::Shown* Win32Backend::shownFor(Window& window) {
  auto found = shown_.find(&window);
  const WindowStyle style = styleFor(window);
  // A canvas that gets a frame, or the other way round, is a new window.
  if (found != shown_.end() && found->second->style.canvas != style.canvas) {
    shown_.erase(found);
    found = shown_.end();
  }
  if (found != shown_.end()) return found->second.get();
  if (!window.visible()) return nullptr;
  auto made = std::make_unique<Shown>(program_, window, style);
  Shown* raw = made.get();
  shown_.emplace(&window, std::move(made));
  restacked_.insert(&window);
  return raw;
}

void Win32Backend::sync() {
  // Cleared first, so a change reported while the windows are being updated asks for another sync.
  dirty_ = false;
  if (!System::exists()) return;
  // Windows below the lowest one that moved in the order, or was just
  // shown, keep their place; from it up, each is raised in turn.
  const std::vector<Window*> stack = sys().stack();
  // Of five windows, with number 2 restacked and number 4 newly shown, 2, 3 and 4 are raised in
  // that order, while 0 and 1 are left alone.
  std::size_t lowest = stack.size();
  for (std::size_t i = 0; i < stack.size(); ++i) {
    Shown* s = shownFor(*stack[i]);
    if (!s) continue;
    const bool mapped = syncWindow(*stack[i], *s);
    if ((mapped || restacked_.count(stack[i])) && i < lowest) lowest = i;
  }
  restacked_.clear();
  for (std::size_t i = lowest; i < stack.size(); ++i) {
    Shown* s = stack[i]->visible() ? shownOf(*stack[i]) : nullptr;
    if (s) s->native.raise();
  }
}

// Brings one native window up to date. True means that it went from hidden to shown, which makes
// sync raise it and those above it.
bool Win32Backend::syncWindow(Window& window, Shown& s) {
  Form& form = window.form();
  if (!window.visible()) {
    s.native.show(false);
    // The damage is dropped, as the full repaint set below covers it when the form shows again.
    takeDamage(form);
    s.repaintAll = true;
    return false;
  }
  const WindowStyle style = styleFor(window);
  if (!(style == s.style)) {
    s.style = style;
    s.native.setStyle(style);
  }
  if (!s.titled || form.Caption() != s.caption) {
    s.titled = true;
    s.caption = form.Caption();
    s.native.setCaption(s.caption);
  }
  if (form.Icon().get() != s.icon) {
    s.icon = form.Icon().get();
    if (s.icon) {
      const IconPixels icon = iconOf(*s.icon);
      s.native.setIcon(&icon);
    } else {
      s.native.setIcon(nullptr);
    }
  }
  const bool enabled = takesInput(form.id());
  if (enabled != s.enabled) {
    s.enabled = enabled;
    s.native.enable(enabled);
  }
  if (style.canvas) {
    syncCanvas(window, s);
  } else {
    syncForm(window, s);
  }
  if (s.native.shown()) return false;
  // Comes after the content, so the window does not appear with old pixels or without its
  // controls.
  s.native.show(true);
  if (!style.canvas) {
    s.native.focusButton();
    if (!modals_.empty() && modals_.back() == form.id()) s.native.report();
  }
  return true;
}

// Draws area, given in the form's pixels, into the bitmap, whose first pixel is the corner of
// s.frame. Frame, scale and bitmap size must already agree, or the offsets would point outside it;
// what lies beyond the frame is cut off here.
void Win32Backend::drawPixels(const Form& form, Shown& s, const RECT& area) {
  const RECT& f = s.frame;
  const RECT part = intersect(area, f);
  if (isEmpty(part)) return;
  std::uint32_t* bits = s.native.pixels();
  if (!bits) return;
  const int stride = s.native.stride();
  const int k = s.scale;
  if (k == 1) {
    composeForm(form, part, bits + static_cast<std::ptrdiff_t>(part.top - f.top) * stride + (part.left - f.left),
                stride);
    return;
  }
  // Each pixel of the form becomes a square of k x k device pixels.
  const int width = part.right - part.left, height = part.bottom - part.top;
  scratch_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  composeForm(form, part, scratch_.data(), width);
  // With k = 2, device row 5 is copied from form row 2 and device column 7 from form column 3.
  for (int y = 0; y < height * k; ++y) {
    const std::uint32_t* from = scratch_.data() + static_cast<std::ptrdiff_t>(y / k) * width;
    std::uint32_t* to =
        bits + static_cast<std::ptrdiff_t>((part.top - f.top) * k + y) * stride + (part.left - f.left) * k;
    for (int x = 0; x < width * k; ++x) to[x] = from[x / k];
  }
}

// The native window covers the part of the canvas that placeCanvas gives, not the whole, so
// drawing, repaint areas and shape are all taken relative to p.window.
void Win32Backend::syncCanvas(Window& w, Shown& s) {
  const ScreenMetrics m = metrics();
  const int k = scale_;
  // The primary monitor in the canvas's pixels: what lies outside it is cut away.
  const RECT screen{-w.x(), -w.y(), m.width - w.x(), m.height - w.y()};
  if (s.shapeChanged || !s.placement || !same(screen, s.screen) || s.scale != k) {
    // The last window is passed on just while the scale is the same; otherwise an empty rectangle
    // goes in.
    const RECT previous = s.placement && s.scale == k ? s.placement->window : RECT{0, 0, 0, 0};
    s.placement = placeCanvas(w.shape(), w.width(), w.height(), screen, previous);
    s.screen = screen;
    s.shapeChanged = false;
  }
  const NativePlacement& p = *s.placement;
  const RECT before = s.frame;
  const bool rescaled = s.scale != k;
  s.frame = p.window;
  s.scale = k;
  // Taking minus the canvas's corner as origin turns its pixels into screen pixels: for a canvas
  // at x 100, left 20 becomes (20 + 100) * k.
  const bool resized = s.native.place(device(p.window, {-w.x(), -w.y(), 0, 0}, k));
  // The bitmap holds the pixels of the frame: a frame that moved, or a new bitmap, is drawn whole.
  if (resized || rescaled || !same(before, p.window)) s.repaintAll = true;

  const Form& form = w.form();
  Region damage = takeDamage(form);
  std::vector<Box> areas;
  if (p.shape.empty()) {
    // What changes while nothing shows is not kept: all is drawn when it shows again.
    s.repaintAll = true;
  } else if (s.repaintAll) {
    drawPixels(form, s, p.window);
    areas.push_back(device(p.window, p.window, k));
  } else {
    for (const RECT& r : damage.rects()) {
      const RECT part = intersect(r, p.window);
      if (isEmpty(part)) continue;
      drawPixels(form, s, part);
      areas.push_back(device(part, p.window, k));
    }
  }
  // The shape goes after the pixels, and what it newly shows is painted with them.
  const bool known = s.sent && same(s.sentFrame, p.window) && !rescaled;
  if (!known || !(*s.sent == p.shape)) {
    // In a full repaint the gained parts are among the areas already. Otherwise the bitmap holds
    // their pixels, and they need just the copy to the screen.
    if (known && !s.repaintAll) {
      Region gained;
      gained.combine(p.shape, *s.sent, RGN_DIFF);
      for (const RECT& r : gained.rects()) areas.push_back(device(r, p.window, k));
    }
    std::vector<Box> rects;
    for (const RECT& r : p.shape.rects()) rects.push_back(device(r, p.window, k));
    s.native.setShape(&rects);
    s.sent = p.shape;
    s.sentFrame = p.window;
  }
  if (!p.shape.empty()) s.repaintAll = false;
  // Has to follow setShape, since Windows clips painting to the shape the window has at that
  // moment.
  if (!areas.empty()) s.native.repaint(areas);
}

void Win32Backend::syncControls(Window& window, Shown& s) {
  if (!s.controlsChanged) return;
  s.controlsChanged = false;
  const int k = s.scale;
  const RECT origin{0, 0, 0, 0};
  for (Control* control : window.form().Controls()) {
    const RECT r = control->pixelRect();
    if (auto* label = dynamic_cast<Label*>(control)) {
      const Font& f = label->GetFont();
      // 96 * k is the inch that setFont reckons with, so text grows with the pixels: 8 points are
      // 11 pixels high at k = 1 and 21 at k = 2.
      const FontSpec font{program_.faceFor(f.name), f.size, f.bold, f.charset, 96 * k};
      s.native.setLabel(label->id(), device(r, origin, k), label->Caption(), font, label->Visible());
    } else if (auto* button = dynamic_cast<CommandButton*>(control)) {
      // A default Font, as none is read from the button.
      const Font f;
      const FontSpec font{program_.faceFor(f.name), f.size, f.bold, f.charset, 96 * k};
      s.native.setButton(button->id(), device(r, origin, k), button->Caption(), font, button->Default(),
                         button->Visible());
    }
  }
}

void Win32Backend::syncForm(Window& w, Shown& s) {
  const int k = scale_;
  // A new scale alters the controls and the size of each drawn pixel, so both are sent again
  // without waiting for place to report a new bitmap.
  if (s.scale != k) {
    s.scale = k;
    s.controlsChanged = true;
    s.repaintAll = true;
  }
  const RECT client{0, 0, std::max(w.width(), 1), std::max(w.height(), 1)};
  s.frame = client;
  if (s.native.place({w.x() * k, w.y() * k, (w.x() + client.right) * k, (w.y() + client.bottom) * k})) {
    s.repaintAll = true;
  }
  s.native.setBackground(toPixel(w.form().BackColor()));
  syncControls(w, s);
  const Form& form = w.form();
  const Region damage = takeDamage(form);
  std::vector<Box> areas;
  if (s.repaintAll) {
    drawPixels(form, s, client);
    areas.push_back(device(client, client, k));
  } else {
    for (const RECT& r : damage.rects()) {
      // drawPixels cuts the rectangle to the frame by itself; the area to repaint is cut
      // separately below.
      drawPixels(form, s, r);
      areas.push_back(device(intersect(r, client), client, k));
    }
  }
  s.repaintAll = false;
  if (!areas.empty()) s.native.repaint(areas);
}

// ---------------------------------------------------------------- the loop and the modal things

void Win32Backend::pump() {
  // Puts the changes made so far on the windows before waiting messages are handled.
  sync();
  program_.dispatchPending();
}

// The loop has no exit of its own; the process ends through endProgram. dirty_ spares the walk
// over the windows after messages that changed nothing.
void Win32Backend::run() {
  for (;;) {
    program_.waitAndDispatch();
    if (dirty_) sync();
  }
}

int Win32Backend::messageBox(const std::string& text, int style, const std::string& caption) {
  // 0 goes where a modal form puts its id, so that takesInput refuses the forms. The sync after it
  // disables their windows, and the one after the pop enables them again.
  modals_.push_back(0);
  sync();
  // The low four bits choose the buttons and the rest is masked off: 0x24 leaves 4.
  const int answer = program_.messageBox(text, caption, (style & 0xf) == vbYesNo);
  modals_.pop_back();
  sync();
  // 6 and 7 are IDYES and IDNO of Windows; another answer counts as OK.
  return answer == 6 ? vbYes : answer == 7 ? vbNo : vbOK;
}

MenuItem* Win32Backend::popupMenu(MenuItem& menu, Form& owner) {
  std::vector<MenuEntry> entries;
  std::vector<int> commands;
  addItems(menu, entries, commands);
  modals_.push_back(0);
  sync();
  // At the press that opened it, wherever the pointer went since.
  const auto at = pressedAt_.value_or(std::pair((owner.window().x() + 8) * scale_, (owner.window().y() + 8) * scale_));
  const int chosen = program_.popupMenu(entries, at.first, at.second);
  modals_.pop_back();
  sync();
  // Valid numbers run from 1 to commands.size(), as addItems gave them. The item is looked up by
  // id, so one that vanished while the menu was open gives null.
  if (chosen <= 0 || chosen > static_cast<int>(commands.size())) return nullptr;
  return dynamic_cast<MenuItem*>(sys().component(commands[static_cast<std::size_t>(chosen - 1)]));
}

// Blocks in a message loop of its own until the form is unloaded or the program ends, and returns
// at once if the form is not loaded. The loop goes by id, because the form may be destroyed while
// it runs.
void Win32Backend::runModal(Form& form) {
  const int id = form.id();
  if (!loadedForm(id)) return;
  // As a modal dialog does: the program's other windows take no input until it closes.
  modals_.push_back(id);
  sync();
  while (loadedForm(id) && !sys().ended()) {
    program_.waitAndDispatch();
    if (dirty_) sync();
  }
  modals_.pop_back();
  // Gives input back to the modal form below, or to all forms when the stack is empty.
  sync();
}

void Win32Backend::endProgram() { program_.exit(0); }

}  // namespace platform::win32
