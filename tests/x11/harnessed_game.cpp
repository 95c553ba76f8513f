/*
 * Starts the harness as a child process and pairs what it prints with the windows the X server
 * shows for its process id. open() comes first, since it reads the ready line and fills in the
 * three window ids. nextMessageBox() has to run before answer(), which looks its button up in the
 * list the former left.
 */
#include "tests/x11/harnessed_game.h"

#include <algorithm>

namespace xtest {

HarnessedGame::HarnessedGame(const std::string& harness, const std::vector<std::string>& environment)
    : Program({harness}, environment) {}

::testing::AssertionResult HarnessedGame::open(Display& x) {
  if (!waitLine("ready")) return ::testing::AssertionFailure() << "the harness did not say it is ready";
  const auto id = static_cast<std::uint32_t>(pid());
  horse = x.findWindow(id, "Form1");
  shotLine = x.findWindow(id, "Form2");
  targets = x.findWindow(id, "Form3");
  if (!horse || !shotLine || !targets) {
    return ::testing::AssertionFailure() << "windows found: Form1 " << horse << ", Form2 " << shotLine << ", Form3 "
                                         << targets;
  }
  return ::testing::AssertionSuccess();
}

std::string HarnessedGame::said() const {
  std::string all;
  for (const auto& l : seen()) all += "  " + l + "\n";
  return all;
}

std::string HarnessedGame::nextMessageBox(std::chrono::milliseconds timeout) {
  // Emptied before the wait, so that after a timeout answer() finds no buttons of an earlier box.
  buttons_.clear();
  auto head = waitLine("msgbox\t", timeout);
  if (!head) return {};
  // Reads on to the box's end line, so that the next wait starts behind it.
  while (auto l = line()) {
    const auto f = fields(*l);
    if (f.empty() || f[0] == "end") break;
    if (f[0] == "button" && f.size() == 7) {
      buttons_.emplace_back(f[1], Rect{std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])});
    }
  }
  const auto f = fields(*head);
  return f.size() >= 4 ? f[3] : "";
}

::testing::AssertionResult HarnessedGame::answer(Display& x, const std::string& text, Rect* box) {
  const xcb_window_t window = x.findWindow(static_cast<std::uint32_t>(pid()), "Kakemato");
  if (window == 0) return ::testing::AssertionFailure() << "no message box to answer " << text;
  // A window can be found before it is mapped, and a press sent then would land on whatever lies
  // there.
  if (!waitFor([&] { return x.viewable(window); })) {
    return ::testing::AssertionFailure() << "the message box to answer " << text << " does not show";
  }
  const Rect at = x.geometry(window);
  if (box) *box = at;
  auto found = std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& b) {
    std::string shown = b.first;
    std::erase(shown, '&');
    return shown == text;
  });
  if (found == buttons_.end()) return ::testing::AssertionFailure() << "the message box has no button " << text;
  const Rect& button = found->second;
  // The button's place is relative to the box: an 80x24 button at (10,50) in a box at (300,200) is
  // pressed at (350,262).
  x.press(at.x + button.x + button.width / 2, at.y + button.y + button.height / 2);
  return ::testing::AssertionSuccess();
}

}  // namespace xtest
