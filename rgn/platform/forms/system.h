// One program's platform: its handle table, its windows in stacking order,
// its loaded forms, and the single event queue that runs everything on one
// thread.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "rgn/platform/forms/backend.h"
#include "rgn/platform/forms/forms.h"
#include "rgn/platform/gdi/context.h"

namespace platform {

// Thrown by a back end's endProgram where the process must survive the end
// (the headless desktop); caught where the back end entered the run time.
struct ProgramEnded {};

// One piece of input or news for the run time. A back end makes the first five kinds from
// native input; the run time makes MouseDown (and the Click after a left press on a control)
// when it dispatches a Press.
struct Event {
  enum class Kind { Press, Close, Click, Tick, ScreenChange, MouseDown };
  Kind kind;
  int target = 0;  // a component id: the pressed or closed form, the clicked control, the timer
  int button = 0;
  int shift = 0;
  float x = 0;  // a Press: pixels of the form's window; a MouseDown: twips, in the target's coordinates
  float y = 0;

  // A press at (x, y), in pixels of the window.
  static Event press(const Window& window, int x, int y, int button, int shift);
  // The form's close box, or the desktop asking the window to close.
  static Event close(const Form& form);
  // A native button's click, or Enter and Esc in a form for its default and cancel buttons.
  static Event click(const Control& control);
  static Event tick(const Timer& timer);
  // The screen's size, its work area or its scale changed: every loaded form hears of it.
  static Event screenChange();
};

class System : public WindowHost {
 public:
  explicit System(Backend& backend);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // The system in scope; there is one at a time.
  static System& current();
  static bool exists();

  Backend& backend() { return backend_; }
  Services& services() { return services_; }
  HandleTable& handles() { return services_.handles(); }
  const HandleTable& handles() const { return services_.handles(); }
  ScreenMetrics metrics() const override { return backend_.metrics(); }
  const std::string& title() const { return title_; }

  // Windows, bottom to top; the topmost band lies above the rest.
  const std::vector<Window*>& stack() const { return services_.stack(); }
  void raise(Window& window) { services_.raise(window); }

  // The window model's news goes to the back end; SetWindowPos moves and shows forms.
  void windowCreated(Window& window) override { backend_.windowCreated(window); }
  void windowDestroyed(Window& window) override { backend_.windowDestroyed(window); }
  void windowChanged(Window& window, unsigned changes) override { backend_.windowChanged(window, changes); }
  void windowMoveRequested(Window& window, int x, int y, int width, int height, UINT flags) override;
  void windowShowRequested(Window& window, bool visible) override;

  int registerComponent(Component& component);
  void unregisterComponent(int id);
  Component* component(int id) const;

  // The loaded instance of F, loaded on first use.
  template <class F>
  F& form() {
    // Forms are looked up by the hundred each frame: an exact type match is the cheap, usual case.
    for (auto& f : loaded_) {
      Form& loaded = *f;
      if (typeid(loaded) == typeid(F)) return static_cast<F&>(loaded);
    }
    for (auto& f : loaded_) {
      if (auto* found = dynamic_cast<F*>(f.get())) return *found;
    }
    auto created = std::make_unique<F>();
    F& ref = *created;
    load(std::move(created));
    return ref;
  }
  // Loads the start-up form and shows it; false when the program ended meanwhile.
  template <class F>
  bool start() {
    return run([this] { form<F>().setVisible(true); });
  }
  // A snapshot of the loaded forms, in load order.
  std::vector<Form*> forms() const;
  bool isLoaded(const Form& form) const;
  void unload(Form& form, int unloadMode);

  // Queues an event for the next dispatch of pending events.
  void post(const Event& event);
  void doEvents();
  bool ended() const { return ended_; }
  [[noreturn]] void end();

  // The one way in for a back end's input. Inside doEvents (while the back end
  // pumps its native input) the event joins the queue, to run in that dispatch;
  // anywhere else, a modal loop's included, it runs at once as a turn of the
  // event loop of its own. True when it ran a turn: the back end then sends
  // what the turn changed.
  bool input(const Event& event);

  int msgBox(const std::string& text, int style);
  void popupMenu(Form& owner, MenuItem& menu);
  void showModal(Form& form);
  // On the screen, which on a desktop of several monitors is the primary.
  void centre(Form& form);

  // Guards a turn of the event loop: forms unloaded during it are freed at
  // its end, and the end of the program stops it.
  class Entry {
   public:
    explicit Entry(System& system);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    System& system_;
  };
  // Runs fn as a turn of the event loop; returns false once the program has ended.
  template <class Fn>
  bool run(Fn&& fn) {
    if (ended_) return false;
    Entry entry(*this);
    try {
      fn();
    } catch (const ProgramEnded&) {
    }
    return !ended_;
  }

 private:
  void load(std::unique_ptr<Form> form);
  void dispatch(const Event& event);
  // A press becomes MouseDown to the control under the point that takes
  // presses, or else to the form, at the point in twips of its target; then a
  // Click after a left press on a control.
  void dispatchPress(const Event& press);
  void dispatchScreenChange();
  // Dispatches the queue's events, those they post included.
  void drain();
  void collect();

  Backend& backend_;
  Services services_;
  std::string title_ = "Kakemato";
  std::unordered_map<int, Component*> components_;
  int nextId_ = 1;
  std::vector<std::unique_ptr<Form>> loaded_;
  std::vector<std::unique_ptr<Form>> unloaded_;
  std::deque<Event> queue_;
  int depth_ = 0;
  bool pumping_ = false;
  bool ended_ = false;
  System* previous_ = nullptr;
};

inline System& sys() { return System::current(); }

template <class F>
F& form() {
  return System::current().form<F>();
}

}  // namespace platform
