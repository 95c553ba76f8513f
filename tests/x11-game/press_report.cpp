#include "tests/x11-game/press_report.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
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

class PressReport : public QObject, public QAbstractNativeEventFilter {
 public:
  PressReport(platform::System& system, QObject* parent) : QObject(parent), system_(system) {}

  // Where a compositor draws, a press on a canvas comes to an input-only window of the back end's, as
  // X's own event: Qt's windows hear theirs through XInput 2. Heard before the back end hears it.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_BUTTON_PRESS) return false;
    const auto* press = static_cast<const xcb_button_press_event_t*>(message);
    for (const QWindow* w : QGuiApplication::allWindows()) {
      if (w->handle() && w->winId() == press->event) return false;
    }
    const std::string button = press->detail >= 1 && press->detail <= 3 ? std::to_string(press->detail) : "0";
    report(button, press->root_x, press->root_y);
    return false;
  }

 protected:
  // Called for every event of the program; a press comes to its native
  // window first and then, for a widget, to the widget: said at the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() != QEvent::MouseButtonPress || !window) return false;
    const auto& press = static_cast<const QMouseEvent&>(*event);
    const QPointF at = press.globalPosition() * window->devicePixelRatio();
    report(xButton(press.button()), qRound(at.x()), qRound(at.y()));
    return false;
  }

 private:
  void report(const std::string& button, int x, int y) {
    if (system_.ended()) return;
    const Form1* game = nullptr;
    for (platform::Form* f : system_.forms()) {
      if (auto* found = dynamic_cast<Form1*>(f)) game = found;
    }
    if (!game) return;
    say({"press", button, std::to_string(x), std::to_string(y),
         std::to_string(platform::truncatedPixels(game->HorseX, platform::Screen::TwipsPerPixelX())),
         game->Timer1.ticking() ? "in-tick" : "between-ticks", game->PlayState});
  }

  platform::System& system_;
};

}  // namespace

void reportPresses(platform::System& system) {
  auto* report = new PressReport(system, qApp);
  qApp->installEventFilter(report);
  qApp->installNativeEventFilter(report);
}

}  // namespace xtest
