#include "rgn/platform/headless/desktop.h"

#include <algorithm>
#include <cmath>

#include "rgn/platform/system.h"

namespace platform::headless {
namespace {

void fillBox(ScreenImage& image, const pixman_region32_t* clip, int x1, int y1, int x2, int y2, std::uint32_t colour) {
  pixman_region32_t box;
  pixman_region32_init_rect(&box, x1, y1, static_cast<unsigned>(std::max(x2 - x1, 0)),
                            static_cast<unsigned>(std::max(y2 - y1, 0)));
  pixman_region32_intersect(&box, &box, const_cast<pixman_region32_t*>(clip));
  int count = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(&box, &count);
  for (int i = 0; i < count; ++i) {
    for (int y = b[i].y1; y < b[i].y2; ++y) {
      std::fill_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width + b[i].x1, b[i].x2 - b[i].x1,
                  colour);
    }
  }
  pixman_region32_fini(&box);
}

// Copies a surface's pixels, placed at (ox, oy) on the screen, inside clip.
void blitSurface(ScreenImage& image, const pixman_region32_t* clip, const Surface& surface, int ox, int oy) {
  pixman_region32_t area;
  pixman_region32_init_rect(&area, ox, oy, static_cast<unsigned>(surface.width()),
                            static_cast<unsigned>(surface.height()));
  pixman_region32_intersect(&area, &area, const_cast<pixman_region32_t*>(clip));
  int count = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(&area, &count);
  for (int i = 0; i < count; ++i) {
    const RECT from{b[i].x1 - ox, b[i].y1 - oy, b[i].x2 - ox, b[i].y2 - oy};
    surface.read(from, image.pixels.data() + static_cast<std::ptrdiff_t>(b[i].y1) * image.width + b[i].x1, image.width);
  }
  pixman_region32_fini(&area);
}

void drawPicture(ScreenImage& image, const pixman_region32_t* clip, const Picture& picture, int ox, int oy) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Icons are drawn where they are at least half covered: the desktop has no blending.
      if (picture.alpha(x, y) >= 128 &&
          pixman_region32_contains_point(const_cast<pixman_region32_t*>(clip), ox + x, oy + y, nullptr)) {
        image.pixels[static_cast<std::size_t>(oy + y) * image.width + (ox + x)] = picture.pixel(x, y);
      }
    }
  }
}

// The parts of a form's controls that a display draws over the form.
void drawControls(ScreenImage& image, const pixman_region32_t* clip, const Form& form) {
  const int fx = form.window().x();
  const int fy = form.window().y();
  for (Control* control : form.Controls()) {
    if (!control->Visible()) continue;
    const RECT r = control->pixelRect();
    if (auto* box = dynamic_cast<PictureBox*>(control)) {
      pixman_region32_t inside;
      pixman_region32_init_rect(&inside, fx + r.left, fy + r.top, static_cast<unsigned>(std::max(0, r.right - r.left)),
                                static_cast<unsigned>(std::max(0, r.bottom - r.top)));
      pixman_region32_intersect(&inside, &inside, const_cast<pixman_region32_t*>(clip));
      blitSurface(image, &inside, box->surface(), fx + r.left, fy + r.top);
      pixman_region32_fini(&inside);
    } else if (auto* picture = dynamic_cast<Image*>(control)) {
      if (picture->GetPicture()) drawPicture(image, clip, *picture->GetPicture(), fx + r.left, fy + r.top);
    } else if (auto* button = dynamic_cast<CommandButton*>(control)) {
      fillBox(image, clip, fx + r.left, fy + r.top, fx + r.right, fy + r.bottom, 0x404040);
      fillBox(image, clip, fx + r.left + 1, fy + r.top + 1, fx + r.right - 1, fy + r.bottom - 1, 0xe0e0e0);
      (void)button;
    } else if (auto* line = dynamic_cast<Line*>(control)) {
      const RECT l = line->strokeRect();
      fillBox(image, clip, fx + l.left, fy + l.top, fx + l.right, fy + l.bottom, line->pixelColour());
    }
  }
}

}  // namespace

Desktop::Desktop(Settings settings) : settings_(settings) {}
Desktop::~Desktop() = default;

ScreenMetrics Desktop::metrics() const {
  return {settings_.width,         settings_.height,        settings_.workAreaHeight,
          settings_.captionHeight, settings_.twipsPerPixel, settings_.twipsPerPixel};
}

void Desktop::timerStarted(Timer& timer) {
  timerStopped(timer);
  timers_.push_back({&timer, now_ + timer.Interval(), order_++});
}

void Desktop::timerStopped(Timer& timer) {
  std::erase_if(timers_, [&](const Due& d) { return d.timer == &timer; });
}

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
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const Due& a, const Due& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    if (due == timers_.end() || due->at > target) break;
    now_ = due->at;
    Timer* timer = due->timer;
    // Timers repeat until stopped.
    due->at += timer->Interval();
    due->order = order_++;
    system.timerDue(*timer);
  }
  now_ = target;
}

bool Desktop::route(int x, int y, int button, int shift, bool deliverNow) {
  System& system = sys();
  const ScreenMetrics m = metrics();
  const auto& stack = system.stack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    Window& w = **it;
    if (!w.visible() || !w.shows(x - w.x(), y - w.y())) continue;
    Form& form = w.form();
    // While a modal form is open, only it takes input.
    if (!modal_.empty() && modal_.back() != &form) {
      ++ignoredPresses_;
      return true;
    }
    const int px = x - w.x();
    const int py = y - w.y();
    int target = form.id();
    float tx = static_cast<float>(px) * m.twipsPerPixelX;
    float ty = static_cast<float>(py) * m.twipsPerPixelY;
    const auto& controls = form.Controls();
    for (auto c = controls.rbegin(); c != controls.rend(); ++c) {
      if (!(*c)->Visible() || !(dynamic_cast<PictureBox*>(*c) || dynamic_cast<CommandButton*>(*c))) continue;
      const RECT r = (*c)->pixelRect();
      if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) {
        target = (*c)->id();
        tx = static_cast<float>(px - r.left) * m.twipsPerPixelX;
        ty = static_cast<float>(py - r.top) * m.twipsPerPixelY;
        break;
      }
    }
    const Event down{Event::Kind::MouseDown, target, button, shift, tx, ty};
    const bool clicks = target != form.id() && button == vbLeftButton;
    if (deliverNow) {
      system.deliver(down);
      if (clicks) system.deliver({Event::Kind::Click, target});
    } else {
      system.post(down);
      if (clicks) system.post({Event::Kind::Click, target});
    }
    return true;
  }
  ++desktopPresses_;
  return false;
}

bool Desktop::press(int x, int y, int button, int shift) { return route(x, y, button, shift, true); }

void Desktop::queuePress(int x, int y, int button, int shift, int skipDispatches) {
  queued_.push_back({x, y, button, shift, skipDispatches});
}

void Desktop::pump() {
  std::vector<QueuedPress> presses;
  presses.swap(queued_);
  for (QueuedPress& p : presses) {
    if (p.skip-- > 0) {
      queued_.push_back(p);
    } else {
      route(p.x, p.y, p.button, p.shift, false);
    }
  }
}

int Desktop::messageBox(const std::string& text, int style, const std::string& caption) {
  int answer = vbOK;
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
      if (item->Visible && !item->isSeparator() && item->Caption == caption) next = item;
    }
    if (!next) return nullptr;
    at = next;
  }
  const bool leaf = std::none_of(at->items().begin(), at->items().end(), [](const MenuItem* i) { return i->Visible; });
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
        system.post({Event::Kind::Click, button->id()});
        system.doEvents();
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
    case DialogAction::Kind::CloseBox: system.unload(form, vbFormControlMenu); break;
    case DialogAction::Kind::Inspect:
      if (action.inspect) action.inspect(form);
      break;
  }
}

void Desktop::runModal(Form& form) {
  System& system = sys();
  modal_.push_back(&form);
  struct Pop {
    std::vector<Form*>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{modal_};
  while (system.isLoaded(form) && !system.ended()) {
    if (dialogActions_.empty()) {
      system.unload(form, vbFormControlMenu);
      continue;
    }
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
  for (Window* w : sys().stack()) {
    if (!w->visible() || w->width() == 0 || w->height() == 0) continue;
    pixman_region32_t clip;
    if (const Region* shape = w->shape()) {
      pixman_region32_init(&clip);
      pixman_region32_copy(&clip, const_cast<pixman_region32_t*>(shape->pixman()));
      pixman_region32_translate(&clip, w->x(), w->y());
      pixman_region32_intersect_rect(&clip, &clip, w->x(), w->y(), static_cast<unsigned>(w->width()),
                                     static_cast<unsigned>(w->height()));
    } else {
      pixman_region32_init_rect(&clip, w->x(), w->y(), static_cast<unsigned>(w->width()),
                                static_cast<unsigned>(w->height()));
    }
    pixman_region32_intersect_rect(&clip, &clip, 0, 0, static_cast<unsigned>(image.width),
                                   static_cast<unsigned>(image.height));
    blitSurface(image, &clip, w->form().surface(), w->x(), w->y());
    drawControls(image, &clip, w->form());
    pixman_region32_fini(&clip);
  }
  return image;
}

}  // namespace platform::headless
