#include "rgn/platform/qt/qt_backend.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rgn/platform/gdi/surface.h"
#include "rgn/platform/gdi/window.h"
#include "rgn/platform/qt/canvas_window.h"
#include "rgn/platform/qt/controls.h"
#include "rgn/platform/qt/form_widget.h"

namespace platform::qt {
namespace {

// The window manager's title bar is not known before a decorated window maps;
// the engine uses it only added to SM_CYFULLSCREEN, which gives the work area.
constexpr int kCaptionHeight = 19;

void addItems(QMenu& menu, const MenuItem& parent) {
  for (const MenuItem* item : parent.items()) {
    if (!item->Visible) continue;
    if (item->isSeparator()) {
      menu.addSeparator();
      continue;
    }
    const QString caption = QString::fromStdString(item->Caption);
    const auto& children = item->items();
    if (std::any_of(children.begin(), children.end(), [](const MenuItem* c) { return c->Visible; })) {
      QMenu* submenu = menu.addMenu(caption);
      submenu->setEnabled(item->Enabled);
      addItems(*submenu, *item);
      continue;
    }
    QAction* action = menu.addAction(caption);
    action->setData(item->id());
    action->setEnabled(item->Enabled);
    action->setCheckable(item->Checked);
    action->setChecked(item->Checked);
  }
}

bool sameMetrics(const ScreenMetrics& a, const ScreenMetrics& b) {
  return a.width == b.width && a.height == b.height && a.workAreaHeight == b.workAreaHeight &&
         a.captionHeight == b.captionHeight && a.twipsPerPixelX == b.twipsPerPixelX &&
         a.twipsPerPixelY == b.twipsPerPixelY && a.workAreaLeft == b.workAreaLeft && a.workAreaTop == b.workAreaTop &&
         a.workAreaRight == b.workAreaRight;
}

// A message box centred on the game's work area once its size is known, before it maps.
class CentredBox : public QMessageBox {
 public:
  explicit CentredBox(const QRect& area) : area_(area) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    move(area_.x() + (area_.width() - width()) / 2, area_.y() + (area_.height() - height()) / 2);
  }

 private:
  QRect area_;
};

}  // namespace

QtBackend::QtBackend() : x_(x11::qtConnection()) {
  if (x_) {
    hints_ = std::make_unique<x11::Hints>(*x_);
    workArea_ = std::make_unique<x11::WorkArea>(*x_);
    compositor_ = std::make_unique<x11::Compositor>(*x_, hints_->xwayland());
    watch_ = std::make_unique<x11::Watch>(
        *x_, *workArea_, [this] { screenMayChange(); },
        [this] {
          if (!coverTimer_.isActive()) coverTimer_.start();
        },
        *hints_, [this] { windowManagerChanged(); }, *compositor_, [this] { compositorMayChange(); });
    compositorTimer_.setSingleShot(true);
    compositorTimer_.setInterval(250);
    QObject::connect(&compositorTimer_, &QTimer::timeout, &context_, [this] { lookForCompositor(); });
    // A burst of stacking changes is looked at once.
    coverTimer_.setSingleShot(true);
    coverTimer_.setInterval(0);
    QObject::connect(&coverTimer_, &QTimer::timeout, &context_, [this] { checkCovered(); });
  }
  screenTimer_.setSingleShot(true);
  screenTimer_.setInterval(0);
  QObject::connect(&screenTimer_, &QTimer::timeout, &context_, [this] { screenChanged(); });
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, &context_, [this] { screenMayChange(); });
  QObject::connect(qApp, &QGuiApplication::screenAdded, &context_, [this](const QScreen* screen) {
    watchScreen(screen);
    screenMayChange();
  });
  QObject::connect(qApp, &QGuiApplication::screenRemoved, &context_, [this] { screenMayChange(); });
  for (const QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  told_ = metrics();
  toldPrimary_ = primaryGeometry();
  // Changes made outside any turn we run are sent at the next pass of the event loop.
  syncTimer_.setSingleShot(true);
  syncTimer_.setInterval(0);
  QObject::connect(&syncTimer_, &QTimer::timeout, &context_, [this] { sync(); });
  installFontSubstitutes();
}

QtBackend::~QtBackend() {
  watch_.reset();
  for (const auto& [window, native] : natives_) delete native;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ScreenMetrics QtBackend::metrics() const {
  if (!metrics_) metrics_ = readMetrics();
  return *metrics_;
}

ScreenMetrics QtBackend::readMetrics() const {
  ScreenMetrics m;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return m;
  const QRect whole = screen->geometry();
  m.width = whole.width();
  m.height = whole.height();
  // Off X, Qt's available geometry is all there is.
  QRect work = screen->availableGeometry().translated(-whole.topLeft());
  if (workArea_) {
    // The root's pixels are device pixels; Qt keeps a screen's corner in them and scales its size.
    const double scale = screen->devicePixelRatio();
    const RECT primary{whole.x(), whole.y(), whole.x() + static_cast<LONG>(std::lround(whole.width() * scale)),
                       whole.y() + static_cast<LONG>(std::lround(whole.height() * scale))};
    const RECT area = workArea_->read(primary, static_cast<int>(QGuiApplication::screens().size()));
    const auto in = [&](LONG device, LONG origin, bool up) {
      const double v = static_cast<double>(device - origin) / scale;
      return static_cast<int>(up ? std::ceil(v) : std::floor(v));
    };
    work = QRect(QPoint(in(area.left, primary.left, true), in(area.top, primary.top, true)),
                 QPoint(in(area.right, primary.left, false) - 1, in(area.bottom, primary.top, false) - 1));
  }
  work &= QRect(0, 0, whole.width(), whole.height());
  if (work.isEmpty()) work = QRect(0, 0, whole.width(), whole.height());
  m.workAreaLeft = work.left();
  m.workAreaTop = work.top();
  m.workAreaRight = work.right() + 1;
  m.workAreaHeight = work.bottom() + 1;
  m.captionHeight = kCaptionHeight;
  // A pixel of the game is a device-independent pixel of the desktop, whatever
  // its dpi: Qt's scale factor makes it a whole square of device pixels, and
  // shapes, windows and pictures, all sized in pixels, agree exactly.
  m.twipsPerPixelX = 15.0F;
  m.twipsPerPixelY = 15.0F;
  return m;
}

void QtBackend::watchScreen(const QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, &context_, [this] { screenMayChange(); });
  QObject::connect(screen, &QScreen::availableGeometryChanged, &context_, [this] { screenMayChange(); });
}

void QtBackend::screenMayChange() {
  metrics_.reset();
  if (!screenTimer_.isActive()) screenTimer_.start();
}

void QtBackend::screenChanged() {
  const QRect primary = primaryGeometry();
  const ScreenMetrics now = metrics();
  const bool moved = primary != toldPrimary_;
  toldPrimary_ = primary;
  if (moved) {
    // Each window stands anew at the primary's corner, its shape cut to it.
    for (const auto& [window, native] : natives_) native->windowChanged(ChangeGeometry);
  }
  if (!System::exists() || sameMetrics(now, told_)) {
    if (moved) scheduleSync();
    return;
  }
  told_ = now;
  input(Event::screenChange());
}

NativeWindow* QtBackend::nativeOf(const Window& window) const {
  auto found = natives_.find(&window);
  return found == natives_.end() ? nullptr : found->second;
}

NativeWindow* QtBackend::nativeFor(Window& window) {
  auto found = natives_.find(&window);
  const bool canvas = window.form().BorderStyle() == 0;
  if (found != natives_.end() && found->second->isCanvas() != canvas) {
    found->second->dispose();
    natives_.erase(found);
    found = natives_.end();
  }
  if (found != natives_.end()) return found->second;
  if (!window.visible()) return nullptr;
  NativeWindow* made =
      canvas ? static_cast<NativeWindow*>(new CanvasWindow(*this, window, x_, hints_.get(), compositor_.get()))
             : new FormWidget(*this, window, x_, hints_.get());
  natives_.emplace(&window, made);
  return made;
}

// Native windows are made when a form first shows: many forms never do.
void QtBackend::windowCreated(Window& /*window*/) {}

void QtBackend::windowDestroyed(Window& window) {
  restacked_.erase(&window);
  auto found = natives_.find(&window);
  if (found == natives_.end()) return;
  found->second->dispose();
  natives_.erase(found);
}

void QtBackend::windowChanged(Window& window, unsigned changes) {
  if (NativeWindow* native = nativeOf(window)) native->windowChanged(changes);
  if (changes & (ChangeStacking | ChangeVisibility)) restacked_.insert(&window);
  scheduleSync();
}

void QtBackend::controlChanged(Control& control) {
  if (NativeWindow* native = nativeOf(control.Parent().window())) native->controlChanged(control);
  scheduleSync();
}

void QtBackend::controlDestroyed(Control& control) {
  if (NativeWindow* native = nativeOf(control.Parent().window())) native->controlDestroyed(control);
  auto timer = timers_.find(&control);
  if (timer != timers_.end()) {
    timer->second.timer->stop();
    timer->second.timer->disconnect();
    timer->second.timer->deleteLater();
    timers_.erase(timer);
  }
}

void QtBackend::schedule(NativeTimer& native, Clock::time_point due) {
  native.off = false;
  // Already armed for then: restarted from its own handler, as the game does each frame.
  if (native.timer->isActive() && native.due == due) return;
  native.due = due;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
  native.timer->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

void QtBackend::timerStarted(Timer& timer) {
  NativeTimer& native = timers_[&timer];
  if (!native.timer) {
    native.timer = new QTimer(&context_);
    native.timer->setTimerType(Qt::PreciseTimer);
    native.timer->setSingleShot(true);
    QObject::connect(native.timer, &QTimer::timeout, &context_, [this, &timer] { tick(timer); });
  }
  const auto now = Clock::now();
  const std::chrono::milliseconds interval(timer.Interval());
  // Restarted from inside its own tick, as the game does every frame: the
  // next tick comes a full interval after this one was due, as on the
  // headless desktop, whose clock does not move while a handler runs.
  const bool keepsBeat = timer.ticking() && native.fired + interval > now;
  schedule(native, (keepsBeat ? native.fired : now) + interval);
}

void QtBackend::timerStopped(Timer& timer) {
  auto found = timers_.find(&timer);
  if (found == timers_.end()) return;
  // Its handler mostly starts it again before it ends: the Qt timer stays armed, and a tick that
  // comes while it is off is dropped.
  if (timer.ticking()) {
    found->second.off = true;
    return;
  }
  found->second.timer->stop();
}

void QtBackend::tick(Timer& timer) {
  NativeTimer& native = timers_.at(&timer);
  if (native.off) {
    native.off = false;
    return;
  }
  native.fired = native.due;
  // Timers repeat until stopped, on their beat unless they fall behind it.
  const auto now = Clock::now();
  const std::chrono::milliseconds interval(timer.Interval());
  schedule(native, native.fired + interval > now ? native.fired + interval : now + interval);
  input(Event::tick(timer));
}

void QtBackend::input(const Event& event) {
  if (sys().input(event)) afterTurn();
}

void QtBackend::press(Form& form, int x, int y, int button, int shift) {
  pressedAt_ = primaryGeometry().topLeft() + QPoint(form.window().x() + x, form.window().y() + y);
  input(Event::press(form.window(), x, y, button, shift));
}

void QtBackend::pressButton(Form& form, bool cancel) {
  for (Control* control : form.Controls()) {
    auto* button = dynamic_cast<CommandButton*>(control);
    if (button && button->Visible() && (cancel ? button->Cancel() : button->Default())) {
      input(Event::click(*button));
      return;
    }
  }
}

void QtBackend::click(int componentId) { input({Event::Kind::Click, componentId}); }

void QtBackend::closeRequested(Form& form) { input(Event::close(form)); }

void QtBackend::pump() {
  sync();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtBackend::afterTurn() {
  System& system = sys();
  // Nothing is left that could ever run again.
  if (system.forms().empty()) endProgram();
  for (const Modal& modal : modals_) {
    if (!loadedForm(modal.form)) modal.loop->quit();
  }
  sync();
}

void QtBackend::canvasShown() {
  if (!compositor_) return;
  // Looked at again only while one that owns the selection has not redirected the windows yet:
  // a game left at its opening never wakes for it.
  compositorLooks_ = 0;
  if (compositor_->look()) scheduleSync();
  if (compositor_->halfway()) compositorTimer_.start();
}

void QtBackend::compositorMayChange() {
  compositorLooks_ = 0;
  lookForCompositor();
}

void QtBackend::lookForCompositor() {
  // One that leaves is seen at once: the windows it drew are the X server's to draw now.
  if (compositor_->look()) scheduleSync();
  // Again for a second: a compositing manager that starts may take its selection before it
  // redirects the windows, or redirect them one at a time as they come.
  constexpr int kLooksInASecond = 4;
  if (++compositorLooks_ < kLooksInASecond) compositorTimer_.start();
}

void QtBackend::scheduleSync() {
  if (!syncTimer_.isActive()) syncTimer_.start();
}

void QtBackend::sync() {
  syncTimer_.stop();
  if (!System::exists()) return;
  // Windows below the lowest one that moved in the order, or was just
  // mapped, keep their place; from it up, each is raised in turn.
  const std::vector<Window*> stack = sys().stack();
  std::size_t lowest = stack.size();
  bool lowestMapped = false;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    NativeWindow* native = nativeFor(*stack[i]);
    if (!native) continue;
    native->setModal(isModal(stack[i]->form()));
    const bool mapped = native->sync();
    if ((mapped || restacked_.count(stack[i])) && i < lowest) {
      lowest = i;
      lowestMapped = mapped;
    }
  }
  restacked_.clear();
  raiseFrom(stack, lowest, lowestMapped);
  if (x_) x11::flush(*x_);
}

bool QtBackend::canvasesUnmanaged() const {
  if (!hints_) return false;
  return hints_->xwayland() || !hints_->windowManager() || hints_->leavesUnmanagedBetween();
}

bool QtBackend::stacksCanvases() const { return hints_ && !hints_->xwayland() && canvasesUnmanaged(); }

void QtBackend::raiseFrom(const std::vector<Window*>& stack, std::size_t lowest, bool mapped) {
  if (lowest >= stack.size()) return;
  const bool managed = hints_ && hints_->windowManager();
  const bool ownCanvases = stacksCanvases();
  const auto raisedHere = [&](const NativeWindow* native) { return !(ownCanvases && native->isCanvas()); };
  NativeWindow* below = nullptr;  // the highest shown window under the first raised
  for (std::size_t i = 0; i < lowest && managed; ++i) {
    NativeWindow* native = stack[i]->visible() ? nativeOf(*stack[i]) : nullptr;
    if (native && raisedHere(native)) below = native;
  }
  for (std::size_t i = lowest; i < stack.size(); ++i) {
    NativeWindow* native = stack[i]->visible() ? nativeOf(*stack[i]) : nullptr;
    if (!native || !raisedHere(native)) continue;
    if (managed && below) {
      // Each just above the one under it, as a pager asks: a plain raise is taken by some
      // window managers as a wish for the focus, and shown as a demand for attention.
      hints_->restackAbove(static_cast<std::uint32_t>(native->nativeId()),
                           static_cast<std::uint32_t>(below->nativeId()));
    } else if (!managed || !(mapped && i == lowest)) {
      // Under a window manager a window just mapped is already on top of its layer.
      native->raise();
    }
    below = native;
  }
  if (ownCanvases) stackCanvases();
}

void QtBackend::stackCanvases() {
  std::vector<std::uint32_t> canvases;
  std::unordered_set<std::uint32_t> canvasSet;
  for (Window* window : sys().stack()) {
    NativeWindow* native = window->visible() ? nativeOf(*window) : nullptr;
    if (!native || !native->isCanvas()) continue;
    canvases.push_back(static_cast<std::uint32_t>(native->nativeId()));
    canvasSet.insert(canvases.back());
  }
  watch_->stackBelowOurs(canvases, ourOtherWindows(canvasSet));
}

std::unordered_set<std::uint32_t> QtBackend::ourOtherWindows(const std::unordered_set<std::uint32_t>& canvases) {
  std::unordered_set<std::uint32_t> ours;
  for (const QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->handle() || !w->isVisible()) continue;
    const auto id = static_cast<std::uint32_t>(w->winId());
    if (!canvases.count(id)) ours.insert(id);
  }
  return ours;
}

void QtBackend::windowManagerChanged() {
  // One that came may have framed or restacked our windows; one that went leaves them to us. The
  // canvases may change between managed and not.
  if (!coverTimer_.isActive()) coverTimer_.start();
  for (const auto& [window, native] : natives_) native->windowChanged(ChangeStacking);
  scheduleSync();
}

void QtBackend::checkCovered() {
  if (!stacksCanvases() || !System::exists()) return;
  std::unordered_set<std::uint32_t> canvases;
  for (const auto& [window, native] : natives_) {
    if (window->visible() && native->isCanvas()) canvases.insert(static_cast<std::uint32_t>(native->nativeId()));
  }
  const x11::Watch::Stacking now = watch_->stacking(canvases, ourOtherWindows(canvases));
  // A box of ours that a window manager put under the canvases goes back above them, whoever covers the game.
  if (!worthRaisingOver(now.covering) && !now.oursBelow) return;
  // A window manager keeps our boxes in their layer, above the others; without one we raise them.
  if (!hints_->windowManager()) raiseOurBoxes(canvases);
  stackCanvases();
  x11::flush(*x_);
}

bool QtBackend::worthRaisingOver(const std::vector<std::uint32_t>& covering) {
  bool worth = false;
  const auto now = Clock::now();
  for (const std::uint32_t window : covering) {
    Cover& cover = covers_[window];
    cover.times = now - cover.last < std::chrono::seconds(1) ? cover.times + 1 : 1;
    cover.last = now;
    if (cover.times <= 3) worth = true;
  }
  return worth;
}

void QtBackend::raiseOurBoxes(const std::unordered_set<std::uint32_t>& canvases) {
  // The forms and boxes first, the menus over them.
  for (const bool popups : {false, true}) {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (!w->isVisible() || (w->type() == Qt::Popup) != popups) continue;
      if (!canvases.count(static_cast<std::uint32_t>(w->winId()))) w->raise();
    }
  }
}

int QtBackend::messageBox(const std::string& text, int style, const std::string& caption) {
  const ScreenMetrics m = metrics();
  const QRect area = QRect(QPoint(m.workAreaLeft, m.workAreaTop), QPoint(m.workAreaRight - 1, m.workAreaHeight - 1))
                         .translated(primaryGeometry().topLeft());
  CentredBox box(area);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(QString::fromStdString(caption));
  QString body = QString::fromStdString(text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  box.setTextFormat(Qt::PlainText);
  box.setText(body);
  const bool yesNo = (style & 0xf) == vbYesNo;
  box.setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  sync();
  const std::uint32_t focus = hints_ ? hints_->inputFocus() : 0;
  // Told when it lies under a canvas, which then goes below it.
  if (stacksCanvases()) hints_->watchVisibility(static_cast<std::uint32_t>(box.winId()));
  const int answer = box.exec();
  if (hints_) hints_->restoreFocus(focus);
  return answer == QMessageBox::Yes ? vbYes : answer == QMessageBox::No ? vbNo : vbOK;
}

MenuItem* QtBackend::popupMenu(MenuItem& menu, Form& /*owner*/) {
  QMenu popup;
  addItems(popup, menu);
  sync();
  // At the press that opened it, wherever the pointer went since.
  const QAction* chosen = popup.exec(pressedAt_.value_or(QCursor::pos()));
  if (!chosen) return nullptr;
  return dynamic_cast<MenuItem*>(sys().component(chosen->data().toInt()));
}

Form* QtBackend::loadedForm(int id) const {
  auto* form = dynamic_cast<Form*>(sys().component(id));
  return form && sys().isLoaded(*form) ? form : nullptr;
}

bool QtBackend::isModal(const Form& form) const {
  return std::any_of(modals_.begin(), modals_.end(), [&](const Modal& m) { return m.form == form.id(); });
}

void QtBackend::runModal(Form& form) {
  const int id = form.id();
  if (!loadedForm(id)) return;
  QEventLoop loop;
  modals_.push_back({id, &loop});
  const std::uint32_t focus = hints_ ? hints_->inputFocus() : 0;
  sync();
  if (loadedForm(id)) loop.exec();
  modals_.pop_back();
  sync();
  if (hints_) hints_->restoreFocus(focus);
}

void QtBackend::endProgram() {
  std::fflush(nullptr);
  if (x_) x11::flush(*x_);
  std::_Exit(0);
}

}  // namespace platform::qt
