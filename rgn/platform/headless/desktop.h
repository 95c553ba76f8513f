// A virtual desktop for tests and pictures: a clock that moves only when the
// caller moves it, a scripted player who presses, answers message boxes,
// picks menu items and closes dialogs, and a screen composed from the
// windows the way a display composes it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rgn/platform/forms/backend.h"
#include "rgn/platform/headless/screen_image.h"

namespace platform {
class Form;
}

namespace platform::headless {

struct Settings {
  int width = 1024;
  int height = 768;
  int workAreaHeight = 738;
  int captionHeight = 19;
  float twipsPerPixel = 15.0F;
  // The work area's other edges; a right edge of 0 is the screen's.
  int workAreaLeft = 0;
  int workAreaTop = 0;
  int workAreaRight = 0;
};

struct MessageBoxRecord {
  std::string text;
  int style;
  std::string caption;
  int answer;
};

struct MenuLine {
  int depth;  // 0 for the pop-up's own items
  std::string caption;
  bool separator;
  bool checked;
};

struct MenuRecord {
  std::vector<MenuLine> lines;      // the visible items, top to bottom, submenus after their item
  std::vector<std::string> chosen;  // empty when dismissed
};

// What the scripted player does in a modal dialog.
struct DialogAction {
  enum class Kind { Button, Enter, Escape, CloseBox, Inspect };
  static DialogAction button(std::string caption) { return {Kind::Button, std::move(caption), {}}; }
  static DialogAction enter() { return {Kind::Enter, {}, {}}; }
  static DialogAction escape() { return {Kind::Escape, {}, {}}; }
  static DialogAction closeBox() { return {Kind::CloseBox, {}, {}}; }
  static DialogAction look(std::function<void(Form&)> fn) { return {Kind::Inspect, {}, std::move(fn)}; }

  Kind kind;
  std::string caption;                 // for Button
  std::function<void(Form&)> inspect;  // for Inspect
};

class Desktop : public Backend {
 public:
  explicit Desktop(Settings settings = {});
  ~Desktop() override;

  Settings& settings() { return settings_; }
  // The screen becomes this one while the program runs, and the run time hears of it.
  void changeScreen(const Settings& settings);

  // The clock.
  std::int64_t now() const { return now_; }
  // Moves the clock on, firing every timer that falls due, in order.
  void advance(std::int64_t ms);
  // When the next timer falls due, or -1 when none runs.
  std::int64_t nextDue() const;

  // The player. A press goes to the topmost window whose shape holds the
  // point, and in it to the child control under the point.
  // Returns false when it fell through to the desktop.
  bool press(int x, int y, int button, int shift = 0);
  // The press lands at a later dispatch of pending events: the next one, or
  // after skipping as many as asked.
  void queuePress(int x, int y, int button, int shift = 0, int skipDispatches = 0);
  // Boxes with one button are answered OK at once; the rest take these in turn, else the default.
  void answerMessageBox(int answer) { answers_.push_back(answer); }
  void chooseMenu(std::vector<std::string> captions) { menuChoices_.emplace_back(std::move(captions)); }
  void dismissMenu() { menuChoices_.emplace_back(std::nullopt); }
  // Unscripted dialogs are closed with their close box.
  void inDialog(DialogAction action) { dialogActions_.push_back(std::move(action)); }

  const std::vector<MessageBoxRecord>& messageBoxes() const { return messageBoxes_; }
  const std::vector<MenuRecord>& menus() const { return menus_; }
  int desktopPresses() const { return desktopPresses_; }
  int ignoredPresses() const { return ignoredPresses_; }
  std::size_t pendingMenuChoices() const { return menuChoices_.size(); }
  std::size_t pendingAnswers() const { return answers_.size(); }

  // The screen as a display would show it now.
  ScreenImage compose() const;
  static std::uint32_t desktopPixel(int x, int y);

  // Backend
  ScreenMetrics metrics() const override;
  void windowCreated(Window&) override {}
  void windowDestroyed(Window&) override {}
  void windowChanged(Window&, unsigned) override {}
  void controlChanged(Control&) override {}
  void controlDestroyed(Control&) override {}
  void timerStarted(Timer& timer) override;
  void timerStopped(Timer& timer) override;
  void pump() override;
  int messageBox(const std::string& text, int style, const std::string& caption) override;
  MenuItem* popupMenu(MenuItem& menu, Form& owner) override;
  void runModal(Form& form) override;
  [[noreturn]] void endProgram() override;

 private:
  struct Due {
    Timer* timer;
    std::int64_t at;
    std::uint64_t order;
  };
  struct QueuedPress {
    int x, y, button, shift, skip;
  };

  // Hands a press to the topmost window that shows the point; false when none does.
  bool route(int x, int y, int button, int shift);
  void runDialogAction(Form& form, const DialogAction& action);

  Settings settings_;
  std::int64_t now_ = 0;
  std::uint64_t order_ = 0;
  std::vector<Due> timers_;
  std::vector<QueuedPress> queued_;
  std::deque<int> answers_;
  std::deque<std::optional<std::vector<std::string>>> menuChoices_;
  std::deque<DialogAction> dialogActions_;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::vector<MenuRecord> menus_;
  std::vector<Form*> modal_;
  int desktopPresses_ = 0;
  int ignoredPresses_ = 0;
};

}  // namespace platform::headless
