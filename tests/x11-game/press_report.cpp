/*
 * Says one line for each mouse press that reaches a native window while a Form1 exists, with the
 * game's state read before the press is delivered, so it shows what the press found, not what it
 * caused.
 */
#include "tests/x11-game/press_report.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <string>

#include "game/Form1.h"
#include "rgn/platform/forms/system.h"
#include "rgn/platform/forms/twips.h"
#include "tests/x11/probe.h"

namespace xtest {
namespace {

// The numbers are X's own for the buttons.
std::string xButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return "1";
    case Qt::MiddleButton: return "2";
    case Qt::RightButton: return "3";
    default: return "0";
  }
}

class PressReport : public QObject {
 public:
  PressReport(platform::System& system, QObject* parent) : QObject(parent), system_(system) {}

 protected:
  // Called for every event of the program; a press comes to its native
  // window first and then, for a widget, to the widget: said at the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() != QEvent::MouseButtonPress || !window || system_.ended()) return false;
    const Form1* game = nullptr;
    for (platform::Form* f : system_.forms()) {
      if (auto* found = dynamic_cast<Form1*>(f)) game = found;
    }
    if (!game) return false;
    const auto& press = static_cast<const QMouseEvent&>(*event);
    // Qt's position is in scaled units, X's in device pixels: at ratio 2, 6,10 is said as 12,20.
    const QPointF at = press.globalPosition() * window->devicePixelRatio();
    say({"press", xButton(press.button()), std::to_string(qRound(at.x())), std::to_string(qRound(at.y())),
         std::to_string(platform::truncatedPixels(game->HorseX, platform::Screen::TwipsPerPixelX())),
         game->Timer1.ticking() ? "in-tick" : "between-ticks", game->PlayState});
    // False lets the press go on to the game; true would swallow it.
    return false;
  }

 private:
  platform::System& system_;
};

}  // namespace

// The application owns the filter, so it must exist before this call.
void reportPresses(platform::System& system) { qApp->installEventFilter(new PressReport(system, qApp)); }

}  // namespace xtest
