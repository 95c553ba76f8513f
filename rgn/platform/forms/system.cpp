/*
 * Runs a program's event loop on top of a back end: input becomes queued events, and dispatch
 * turns them into calls on forms, controls and timers. Input is queued while doEvents pumps the
 * back end, and otherwise runs at once as a turn of its own. An event names its target by
 * component id, looked up at dispatch, so one whose target has gone does nothing. An unloaded form
 * moves from loaded_ to unloaded_ and lives there until the outermost turn ends. Once ended_ is
 * set, post drops events and drain stops.
 */
#include "rgn/platform/forms/system.h"

#include <algorithm>
#include <cstdlib>

#include "rgn/platform/forms/twips.h"
#include "rgn/platform/gdi/window.h"

namespace platform {
namespace {
System* g_current = nullptr;
}

System::System(Backend& backend) : backend_(backend), services_(*this), previous_(g_current) { g_current = this; }

System::~System() {
  // Forms go first, newest first: they free their windows and handles here.
  ended_ = true;
  // With ended_ already set, anything a form's destructor posts is dropped and run starts no new
  // turn.
  queue_.clear();
  unloaded_.clear();
  while (!loaded_.empty()) loaded_.pop_back();
  // Restored last, so that code run by the forms' destructors still finds this system through
  // current().
  g_current = previous_;
}

// Needs a live System; exists() tells whether there is one.
System& System::current() { return *g_current; }
bool System::exists() { return g_current != nullptr; }

// A part that the flags leave out keeps the form's own twips, with no trip through pixels that
// could round it. The rest is converted exactly: at 15 twips per pixel, x = 101 becomes 1515.
void System::windowMoveRequested(Window& window, int x, int y, int width, int height, UINT flags) {
  Form& form = window.form();
  const ScreenMetrics m = metrics();
  const float left = (flags & SWP_NOMOVE) ? form.Left() : exactTwips(x, m.twipsPerPixelX);
  const float top = (flags & SWP_NOMOVE) ? form.Top() : exactTwips(y, m.twipsPerPixelY);
  const float cx = (flags & SWP_NOSIZE) ? form.Width() : exactTwips(width, m.twipsPerPixelX);
  const float cy = (flags & SWP_NOSIZE) ? form.Height() : exactTwips(height, m.twipsPerPixelY);
  form.Move(left, top, cx, cy);
}

void System::windowShowRequested(Window& window, bool visible) { window.form().setVisible(visible); }

// Ids count up from 1 and are not handed out again, so a late event cannot reach a newer component
// by mistake. That leaves 0 free to mean every form in a ScreenChange.
int System::registerComponent(Component& component) {
  const int id = nextId_++;
  components_.emplace(id, &component);
  return id;
}

void System::unregisterComponent(int id) { components_.erase(id); }

Component* System::component(int id) const {
  auto found = components_.find(id);
  return found == components_.end() ? nullptr : found->second;
}

// The form joins loaded_ before Form_Load runs, so a handler that asks for the same form type gets
// this instance instead of creating a second one.
void System::load(std::unique_ptr<Form> form) {
  Form& ref = *form;
  loaded_.push_back(std::move(form));
  ref.Form_Load();
}

std::vector<Form*> System::forms() const {
  std::vector<Form*> out;
  out.reserve(loaded_.size());
  for (const auto& f : loaded_) out.push_back(f.get());
  return out;
}

// Compares addresses without reading the form. It stays true during Form_QueryUnload and turns
// false once unload has moved the form out.
bool System::isLoaded(const Form& form) const {
  return std::any_of(loaded_.begin(), loaded_.end(), [&](const auto& f) { return f.get() == &form; });
}

void System::unload(Form& form, int unloadMode) {
  // A form already gone, or whose close is running further up, counts as unloaded.
  if (!isLoaded(form) || form.closing_) return;
  // Set before the handler runs, so an unload of the same form from inside Form_QueryUnload
  // returns at once. A cancel clears it and leaves the form loaded.
  form.closing_ = true;
  int cancel = 0;
  form.Form_QueryUnload(cancel, unloadMode);
  if (cancel != 0) {
    form.closing_ = false;
    return;
  }
  // Looked up only after the handler, which may have loaded or unloaded other forms and so shifted
  // the list.
  auto found = std::find_if(loaded_.begin(), loaded_.end(), [&](const auto& f) { return f.get() == &form; });
  if (found == loaded_.end()) return;
  for (Control* control : form.Controls()) {
    if (auto* timer = dynamic_cast<Timer*>(control)) timer->setEnabled(false);
  }
  form.setVisible(false);
  // Freed when the current turn of the event loop ends: its handlers may still be running.
  unloaded_.push_back(std::move(*found));
  loaded_.erase(found);
}

void System::post(const Event& event) {
  if (!ended_) queue_.push_back(event);
}

void System::doEvents() {
  if (ended_) return;
  {
    // Input the back end moves in while it pumps waits for this dispatch.
    struct Pumping {
      // Cleared by the destructor, so that an exception out of pump does not leave later input
      // queued with nothing to run it.
      bool& flag;
      explicit Pumping(bool& f) : flag(f) { flag = true; }
      ~Pumping() { flag = false; }
    } pumping{pumping_};
    backend_.pump();
  }
  drain();
}

void System::drain() {
  // Each event is copied and removed before its dispatch, because a handler may call doEvents and
  // drain the same queue from inside this loop.
  while (!queue_.empty() && !ended_) {
    const Event event = queue_.front();
    queue_.pop_front();
    dispatch(event);
  }
}

void System::end() {
  // Set before the back end is called: if endProgram throws ProgramEnded, the drain loops and
  // turns further up find the program ended.
  ended_ = true;
  queue_.clear();
  backend_.endProgram();
  std::abort();  // a back end's end never returns
}

bool System::input(const Event& event) {
  if (pumping_) {
    post(event);
    return false;
  }
  run([&] {
    // The event goes behind those already waiting, which the drain therefore runs first.
    post(event);
    drain();
  });
  return true;
}

Event Event::press(const Window& window, int x, int y, int button, int shift) {
  return {Kind::Press, window.form().id(), button, shift, static_cast<float>(x), static_cast<float>(y)};
}

Event Event::close(const Form& form) { return {Kind::Close, form.id()}; }
Event Event::click(const Control& control) { return {Kind::Click, control.id()}; }
Event Event::tick(const Timer& timer) { return {Kind::Tick, timer.id()}; }
Event Event::screenChange() { return {Kind::ScreenChange, 0}; }

// Controls are tried from the last to the first, so where two overlap the later one takes the
// press. With a control's corner at (40, 20) and 15 twips per pixel, a press at (50, 30) reaches
// it as (150, 150).
void System::dispatchPress(const Event& press) {
  auto* form = dynamic_cast<Form*>(component(press.target));
  if (!form || !isLoaded(*form) || form->closing_) return;
  const ScreenMetrics m = metrics();
  const int x = static_cast<int>(press.x);
  const int y = static_cast<int>(press.y);
  Event down{Event::Kind::MouseDown, form->id(), press.button, press.shift};
  down.x = exactTwips(x, m.twipsPerPixelX);
  down.y = exactTwips(y, m.twipsPerPixelY);
  const auto& controls = form->Controls();
  for (auto c = controls.rbegin(); c != controls.rend(); ++c) {
    // Hidden controls and those of other kinds let the press through to what lies behind them, in
    // the end to the form.
    if (!(*c)->Visible() || !(dynamic_cast<PictureBox*>(*c) || dynamic_cast<CommandButton*>(*c))) continue;
    const RECT r = (*c)->pixelRect();
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      down.target = (*c)->id();
      down.x = exactTwips(x - r.left, m.twipsPerPixelX);
      down.y = exactTwips(y - r.top, m.twipsPerPixelY);
      break;
    }
  }
  // The Click comes next, ahead of what was queued after the press, as it would have been posted with it.
  if (down.target != form->id() && press.button == vbLeftButton) queue_.push_front({Event::Kind::Click, down.target});
  // Run directly, not queued, so the MouseDown handler comes before the Click at the queue's
  // front. If it unloads the form, that Click is dropped at its own dispatch.
  dispatch(down);
}

// Walking backwards while pushing to the front gives load order: with A loaded before B, B goes in
// first and A lands ahead of it. Their targets are not 0, so dispatch does not spread them again.
void System::dispatchScreenChange() {
  // One event for each form, in load order, ahead of what was queued after the change.
  for (auto f = loaded_.rbegin(); f != loaded_.rend(); ++f) queue_.push_front({Event::Kind::ScreenChange, (*f)->id()});
}

// A component can outlive its form's unloading until the turn ends, so finding it is not enough:
// the form, click and press cases also ask isLoaded.
void System::dispatch(const Event& event) {
  if (event.kind == Event::Kind::Press) return dispatchPress(event);
  if (event.kind == Event::Kind::ScreenChange && event.target == 0) return dispatchScreenChange();
  Component* target = component(event.target);
  if (!target) return;
  switch (event.kind) {
    case Event::Kind::Press: break;
    case Event::Kind::Close:
      if (auto* form = dynamic_cast<Form*>(target)) unload(*form, vbFormControlMenu);
      break;
    case Event::Kind::MouseDown:
      if (auto* form = dynamic_cast<Form*>(target)) {
        if (isLoaded(*form) && !form->closing_) form->Form_MouseDown(event.button, event.shift, event.x, event.y);
      } else if (auto* box = dynamic_cast<PictureBox*>(target)) {
        if (isLoaded(box->Parent()) && box->onMouseDown) box->onMouseDown(event.button, event.shift, event.x, event.y);
      }
      break;
    case Event::Kind::Click:
      if (auto* box = dynamic_cast<PictureBox*>(target)) {
        if (isLoaded(box->Parent()) && box->onClick) box->onClick();
      } else if (auto* button = dynamic_cast<CommandButton*>(target)) {
        if (isLoaded(button->Parent()) && button->onClick) button->onClick();
      }
      break;
    case Event::Kind::Tick:
      if (auto* timer = dynamic_cast<Timer*>(target)) {
        // A tick never runs inside itself, and a stopped timer's late tick is dropped.
        if (!timer->Enabled() || timer->ticking_ || !timer->onTimer) return;
        // A handler that calls doEvents can meet its own timer's next tick, which ticking_ turns
        // away. The destructor clears the flag even when the handler throws.
        struct Ticking {
          Timer& t;
          ~Ticking() { t.ticking_ = false; }
        } guard{*timer};
        timer->ticking_ = true;
        timer->onTimer();
      }
      break;
    case Event::Kind::ScreenChange:
      if (auto* form = dynamic_cast<Form*>(target)) {
        if (isLoaded(*form) && !form->closing_) form->Form_ScreenChange();
      }
      break;
  }
}

int System::msgBox(const std::string& text, int style) {
  if (ended_) return 0;
  return backend_.messageBox(text, style, title_);
}

void System::popupMenu(Form& owner, MenuItem& menu) {
  if (ended_) return;
  MenuItem* chosen = backend_.popupMenu(menu, owner);
  // A null choice runs nothing, and neither does a disabled item or one without a handler.
  if (chosen && chosen->Enabled && chosen->onClick) chosen->onClick(chosen->Index());
}

// Centres on the full screen, not the work area. On a screen 1024 pixels wide at 15 twips per
// pixel, a form of 4815 twips is 321 pixels wide; half the slack is 351.5, floored to 351, so Left
// is 5265.
void System::centre(Form& form) {
  const ScreenMetrics m = metrics();
  form.Move(centredTwips(m.width, form.Width(), m.twipsPerPixelX),
            centredTwips(m.height, form.Height(), m.twipsPerPixelY), form.Width(), form.Height());
}

void System::showModal(Form& form) {
  if (ended_ || !isLoaded(form)) return;
  // Placed before it is made visible, so it does not appear first at its old place.
  if (form.StartUpPosition() == 2) centre(form);
  form.setVisible(true);
  raise(form.window());
  backend_.runModal(form);
}

System::Entry::Entry(System& system) : system_(system) { ++system_.depth_; }

// Turns nest when input arrives inside a modal loop. A form unloaded at depth 2 survives the
// return to depth 1, where its own handler may be waiting, and is freed when the count reaches 0.
System::Entry::~Entry() {
  if (--system_.depth_ == 0) system_.collect();
}

void System::collect() { unloaded_.clear(); }

}  // namespace platform
