/*
 * Watches a Qt program from the inside and prints what its windows show. An event filter on the
 * application sees each top-level widget being shown and queues a report for the next turn of the
 * event loop. The report tells menus, message boxes and other windows apart, and sends every line
 * through say, which the program under test can also call for its own lines.
 */
#include "tests/x11/probe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace xtest {
namespace {

std::string field(QString text) {
  // Backslashes go first; done later, this would double the ones that the tab and newline steps
  // put in.
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  return text.toStdString();
}

// What a caption shows: "&&" is an ampersand, a lone "&" marks the access key.
QString shown(QString caption) {
  // Pairs are set aside as a control character while lone marks are removed: "A&&B &C" becomes
  // "A&B C".
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QLatin1Char('&'));
  caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return caption;
}

// Each of the four values is rounded by itself: 3 at a scale of 1.5 is 4.5 and prints as 5.
std::vector<std::string> place(const QRect& r, qreal scale) {
  auto device = [scale](int v) { return std::to_string(qRound(v * scale)); };
  return {device(r.x()), device(r.y()), device(r.width()), device(r.height())};
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

void reportButtons(QWidget& window, const QList<QAbstractButton*>& buttons, const QAbstractButton* preferred) {
  const qreal scale = window.devicePixelRatioF();
  for (QAbstractButton* b : buttons) {
    const auto* push = qobject_cast<QPushButton*>(b);
    // A message box names its default button. Where preferred is null, each push button is asked
    // for its own flag.
    const bool isDefault = preferred ? b == preferred : push && push->isDefault();
    // Mapped to the window, since a button may sit inside nested widgets.
    const QRect r(b->mapTo(&window, QPoint(0, 0)), b->size());
    say(joined({"button", field(shown(b->text())), isDefault ? "1" : "0"}, place(r, scale)));
  }
}

void report(QWidget& window) {
  const qreal scale = window.devicePixelRatioF();
  // The special kinds are tried first, as the last branch takes any widget.
  if (auto* menu = qobject_cast<QMenu*>(&window)) {
    say(joined({"menu"}, place(menu->geometry(), scale)));
    for (QAction* action : menu->actions()) {
      if (!action->isVisible()) continue;
      const char* kind = action->isSeparator() ? "separator" : action->menu() ? "submenu" : "action";
      const QRect r = menu->actionGeometry(action);
      say(joined(
          {"item", kind, action->isChecked() ? "1" : "0", action->isEnabled() ? "1" : "0"},
          joined(place(QRect(menu->mapToGlobal(r.topLeft()), r.size()), scale), {field(shown(action->text()))})));
    }
  } else if (auto* box = qobject_cast<QMessageBox*>(&window)) {
    say({"msgbox", field(box->windowTitle()), std::to_string(static_cast<int>(box->icon())), field(box->text())});
    reportButtons(window, box->buttons(), box->defaultButton());
  } else {
    say({"window", field(window.windowTitle()), window.isModal() ? "1" : "0"});
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      const QFontInfo font(label->font());
      say({"label", field(label->text()), field(font.family()), std::to_string(label->font().pointSizeF()),
           label->font().bold() ? "1" : "0"});
    }
    QList<QAbstractButton*> buttons;
    for (QPushButton* b : window.findChildren<QPushButton*>()) buttons.push_back(b);
    reportButtons(window, buttons, nullptr);
  }
  say({"end"});
}

class Probe : public QObject {
 public:
  explicit Probe(QObject* parent) : QObject(parent) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && widget && widget->isWindow()) {
      // Reported once the show has laid the window out.
      QTimer::singleShot(0, this, [shownWidget = QPointer<QWidget>(widget)] {
        // The pointer turns null if the widget was destroyed in the meantime, and a window already
        // hidden is skipped.
        if (shownWidget && shownWidget->isVisible()) report(*shownWidget);
      });
    }
    // False lets the event go on to the widget, so watching changes nothing.
    return false;
  }
};

}  // namespace

void say(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& f : fields) text += (text.empty() ? "" : "\t") + f;
  text += '\n';
  std::fputs(text.c_str(), stdout);
  // Output to a pipe is held back in blocks, so without the flush a waiting reader would not see
  // the line yet.
  std::fflush(stdout);
}

// The application object owns the probe and deletes it.
void installQtProbe() { qApp->installEventFilter(new Probe(qApp)); }

}  // namespace xtest
