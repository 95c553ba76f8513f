/*
 * Simulates a desktop in memory, with a clock that moves only when told to and user input supplied
 * by the caller. Timer ticks, presses and screen changes are passed as events to the shared
 * System, whose window stack serves both hit testing and painting. Message boxes, popup menus and
 * modal forms take their answers from queues filled beforehand, and boxes and menus are also
 * recorded. The stack of modal forms kept while a dialog runs decides which window a press may
 * reach.
 */
#include "rgn/platform/headless/desktop.h"

#include <algorithm>
#include <cmath>

#include "rgn/platform/forms/compose.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"

namespace platform::headless {
namespace {

// Copies the form's composed pixels inside clip (screen pixels) onto the screen.
void drawForm(ScreenImage& image, const pixman_region32_t* clip, const Window& w) {
  // The copy below has no bounds checks, so clip must already lie inside the image; compose() cuts
  // it to the screen first.
  const pixman_box32_t* extents = pixman_region32_extents(const_cast<pixman_region32_t*>(clip));
  // Screen to window coordinates: for a window at x 100, clip extents 100 to 164 become 0 to 64.
  const RECT area{extents->x1 - w.x(), extents->y1 - w.y(), extents->x2 - w.x(), extents->y2 - w.y()};
  if (isEmpty(area)) return;
  const int stride = area.right - area.left;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stride) *
                                    static_cast<std::size_t>(area.bottom - area.top));
  composeForm(w.form(), area, pixels.data(), stride);
  int count = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(clip), &count);
  for (int i = 0; i < count; ++i) {
    for (int y = b[i].y1; y < b[i].y2; ++y) {
      // The buffer starts at the corner of the clip's extents, not the window's, so both offsets
      // are taken from there.
      const std::uint32_t* from =
          pixels.data() + static_cast<std::ptrdiff_t>(y - extents->y1) * stride + (b[i].x1 - extents->x1);
      std::copy_n(from, b[i].x2 - b[i].x1,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + b[i].x1);
    }
  }
}

}  // namespace

Desktop::Desktop(Settings settings) : settings_(settings) {}
Desktop::~Desktop() = default;

ScreenMetrics Desktop::metrics() const {
  // A work area right edge of zero or less means the full screen width.
  return {settings_.width,
          settings_.height,
          settings_.workAreaHeight,
          settings_.captionHeight,
          settings_.twipsPerPixel,
          settings_.twipsPerPixel,
          settings_.workAreaLeft,
          settings_.workAreaTop,
          settings_.workAreaRight > 0 ? settings_.workAreaRight : settings_.width};
}

void Desktop::changeScreen(const Settings& settings) {
  // Stored before the event goes out, so that handlers asking for metrics() get the new screen.
  settings_ = settings;
  if (System::exists() && !sys().ended()) sys().input(Event::screenChange());
}

void Desktop::timerStarted(Timer& timer) {
  // Dropping the old entry first keeps one entry per timer, so a restart counts its interval
  // afresh from now_.
  timerStopped(timer);
  timers_.push_back({&timer, now_ + timer.Interval(), order_++});
}

void Desktop::timerStopped(Timer& timer) {
  std::erase_if(timers_, [&](const Due& d) { return d.timer == &timer; });
}

// Gives an absolute time on the simulated clock, not a delay, or -1 when no timer runs.
std::int64_t Desktop::nextDue() const {
  std::int64_t next = -1;
  for (const Due& d : timers_) {
    if (next < 0 || d.at < next) next = d.at;
  }
  return next;
}

void Desktop::advance(std::int64_t ms) {
  const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
  System& system = sys();
  while (!system.ended()) {
    // The earliest timer goes first, and ties go to the one scheduled longest ago. With an
    // interval of 30 started at 0, advance(100) ticks at 30, 60 and 90, then leaves the clock at
    // 100.
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Due& a, const Due& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    if (due == timers_.end() || due->at > target) break;
    now_ = due->at;
    Timer* timer = due->timer;
    // Timers repeat until stopped.
    due->at += timer->Interval();
    // The entry is rescheduled before the tick is sent: a handler may start or stop timers, which
    // changes timers_ and leaves due invalid.
    due->order = order_++;
    system.input(Event::tick(*timer));
  }
  now_ = target;
}

bool Desktop::route(int x, int y, int button, int shift) {
  System& system = sys();
  const auto& stack = system.stack();
  // Walks from the back of the stack, the window painted last and so on top. A point cut out by a
  // window's shape falls through to the window beneath.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    Window& w = **it;
    if (!w.visible() || !w.shows(x - w.x(), y - w.y())) continue;
    // While a modal form is open, only it takes input.
    if (!modal_.empty() && modal_.back() != &w.form()) {
      // The press is swallowed, not passed to a window below, and still counts as having hit a
      // window.
      ++ignoredPresses_;
      return true;
    }
    system.input(Event::press(w, x - w.x(), y - w.y(), button, shift));
    return true;
  }
  ++desktopPresses_;
  return false;
}

bool Desktop::press(int x, int y, int button, int shift) { return route(x, y, button, shift); }

void Desktop::queuePress(int x, int y, int button, int shift, int skipDispatches) {
  queued_.push_back({x, y, button, shift, skipDispatches});
}

void Desktop::pump() {
  std::vector<QueuedPress> presses;
  // Presses queued by handlers during this pump land in the emptied queue and wait for the next
  // one.
  presses.swap(queued_);
  for (QueuedPress& p : presses) {
    // A press with skip 2 is put back by two pumps and delivered by the third.
    if (p.skip-- > 0) {
      queued_.push_back(p);
    } else {
      route(p.x, p.y, p.button, p.shift);
    }
  }
}

int Desktop::messageBox(const std::string& text, int style, const std::string& caption) {
  int answer = vbOK;
  // The low four bits select the buttons, so icon flags in higher bits don't matter. Other button
  // sets answer vbOK and leave the queued answers untouched.
  if ((style & 0xf) == vbYesNo) {
    answer = vbYes;  // the default button
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
  }
  messageBoxes_.push_back({text, style, caption, answer});
  return answer;
}

namespace {

void recordItems(const MenuItem& parent, int depth, std::vector<MenuLine>& lines) {
  for (const MenuItem* item : parent.items()) {
    // A hidden item takes its whole submenu out of the record.
    if (!item->Visible) continue;
    lines.push_back({depth, item->isSeparator() ? "" : item->Caption, item->isSeparator(), item->Checked});
    recordItems(*item, depth + 1, lines);
  }
}

MenuItem* findPath(MenuItem& menu, const std::vector<std::string>& captions) {
  MenuItem* at = &menu;
  for (const std::string& caption : captions) {
    MenuItem* next = nullptr;
    for (MenuItem* item : at->items()) {
      // When visible siblings share a caption, the last one wins.
      if (item->Visible && !item->isSeparator() && item->Caption == caption) next = item;
    }
    if (!next) return nullptr;
    at = next;
  }
  const bool leaf = std::none_of(at->items().begin(), at->items().end(), [](const MenuItem* i) { return i->Visible; });
  // Only an enabled item without visible children can be chosen; an empty path ends at the menu
  // itself and yields nullptr.
  return at != &menu && leaf && at->Enabled ? at : nullptr;
}

}  // namespace

MenuItem* Desktop::popupMenu(MenuItem& menu, Form& /*owner*/) {
  MenuRecord record;
  recordItems(menu, 0, record.lines);
  MenuItem* chosen = nullptr;
  if (!menuChoices_.empty()) {
    if (menuChoices_.front()) {
      chosen = findPath(menu, *menuChoices_.front());
      if (chosen) record.chosen = *menuChoices_.front();
    }
    // Each popup uses up one queued choice, even an empty one or one whose path isn't found; both
    // return nullptr.
    menuChoices_.pop_front();
  }
  menus_.push_back(std::move(record));
  return chosen;
}

void Desktop::runDialogAction(Form& form, const DialogAction& action) {
  System& system = sys();
  auto clickWhere = [&](auto&& matches) {
    for (Control* c : form.Controls()) {
      auto* button = dynamic_cast<CommandButton*>(c);
      if (button && button->Visible() && matches(*button)) {
        system.input(Event::click(*button));
        system.doEvents();
        // Stops at the first match, since the click may have changed the form's controls.
        return;
      }
    }
  };
  switch (action.kind) {
    case DialogAction::Kind::Button:
      clickWhere([&](const CommandButton& b) { return b.Caption() == action.caption; });
      break;
    case DialogAction::Kind::Enter: clickWhere([](const CommandButton& b) { return b.Default(); }); break;
    case DialogAction::Kind::Escape: clickWhere([](const CommandButton& b) { return b.Cancel(); }); break;
    case DialogAction::Kind::CloseBox: system.input(Event::close(form)); break;
    case DialogAction::Kind::Inspect:
      if (action.inspect) action.inspect(form);
      break;
  }
}

void Desktop::runModal(Form& form) {
  System& system = sys();
  modal_.push_back(&form);
  // Pops the form on every way out, including when ProgramEnded unwinds through the loop.
  struct Pop {
    std::vector<Form*>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{modal_};
  while (system.isLoaded(form) && !system.ended()) {
    if (dialogActions_.empty()) {
      // With no actions left, the form is asked to close as if from its control menu, instead of
      // waiting for input.
      system.unload(form, vbFormControlMenu);
      continue;
    }
    // Copied and removed before it runs, because the action may open another modal form that draws
    // on the same queue.
    const DialogAction action = dialogActions_.front();
    dialogActions_.pop_front();
    runDialogAction(form, action);
  }
}

void Desktop::endProgram() { throw ProgramEnded{}; }

std::uint32_t Desktop::desktopPixel(int x, int y) {
  // A quiet checker, so that the desktop is easy to tell from a window.
  return ((x / 8 + y / 8) % 2) ? 0x2f6f73 : 0x2a666a;
}

ScreenImage Desktop::compose() const {
  ScreenImage image;
  image.width = settings_.width;
  image.height = settings_.height;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x)
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = desktopPixel(x, y);
  }
  if (!System::exists()) return image;
  // Painted from the front of the stack to the back, so later windows cover earlier ones.
  for (Window* w : sys().stack()) {
    if (!w->visible() || w->width() == 0 || w->height() == 0) continue;
    pixman_region32_t clip;
    if (const Region* shape = w->shape()) {
      pixman_region32_init(&clip);
      // The shape is copied because the translation works in place and the window still needs its
      // own in window coordinates.
      pixman_region32_copy(&clip, const_cast<pixman_region32_t*>(shape->pixman()));
      pixman_region32_translate(&clip, w->x(), w->y());
      pixman_region32_intersect_rect(&clip, &clip, w->x(), w->y(), static_cast<unsigned>(w->width()),
                                     static_cast<unsigned>(w->height()));
    } else {
      pixman_region32_init_rect(&clip, w->x(), w->y(), static_cast<unsigned>(w->width()),
                                static_cast<unsigned>(w->height()));
    }
    // Cuts off what hangs over the screen: a window 50 wide at x -10 keeps columns 0 to 39.
    pixman_region32_intersect_rect(&clip, &clip, 0, 0, static_cast<unsigned>(image.width),
                                   static_cast<unsigned>(image.height));
    drawForm(image, &clip, *w);
    pixman_region32_fini(&clip);
  }
  return image;
}

}  // namespace platform::headless
