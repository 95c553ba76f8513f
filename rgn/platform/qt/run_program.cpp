#include "rgn/platform/qt/run_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "rgn/platform/qt/plain_icon.h"
#include "rgn/platform/qt/qt_backend.h"
#include "rgn/platform/qt/scale.h"
#include "rgn/platform/qt/x11/connection.h"

namespace platform::qt {
namespace {

// Qt would print several lines and abort; the player gets one line instead.
// The probe's connection is what the caller keeps open until Qt has its own.
std::unique_ptr<x11::Probe, x11::ProbeEnd> reachDisplay(const char* program) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "%s: needs an X11 display (an X11 session, or Xwayland on Wayland), but DISPLAY is not set\n",
                 program);
    return nullptr;
  }
  auto probe = x11::probeDisplay();
  if (!probe)
    std::fprintf(stderr,
                 "%s: needs an X11 display (an X11 session, or Xwayland on Wayland), but cannot open DISPLAY \"%s\"\n",
                 program, display);
  return probe;
}

// The self-pipe's write end: writing to it is all a signal handler may safely do.
int signalPipe = -1;

void onSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const auto written = write(signalPipe, &byte, 1);
  errno = saved;
}

// SIGTERM and SIGINT end the program the normal way, from the event loop, as
// its menu's exit does; the handler itself makes no X or Qt call.
bool endOnSignals(System& system, QObject& parent) {
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
  signalPipe = ends[1];
  auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, &parent);
  QObject::connect(notifier, &QSocketNotifier::activated, &parent, [&system, fd = ends[0]] {
    unsigned char byte = 0;
    while (read(fd, &byte, 1) > 0) {
    }
    system.run([&system] { system.end(); });
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int runProgram(int argc, char** argv, const std::function<void(System&)>& start, std::span<const std::uint8_t> icon) {
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "kakemato";
  // A Wayland client can neither place itself nor stay on top, and Qt's other
  // platforms show nothing on the desktop: X11 or Xwayland, whatever is asked.
  qputenv("QT_QPA_PLATFORM", "xcb");
  auto probe = reachDisplay(program.c_str());
  if (!probe) return 1;

  // Whole scale factors only, so that a sprite pixel is a square of device pixels:
  // the desktop's own, rounded by Qt, and those set in the environment, rounded here.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  useWholeScaleFactors();
  // Qt takes the last -platform of the command line over the environment.
  std::vector<char*> arguments(argv, argv + argc);
  std::string name = program, option = "-platform", xcb = "xcb";
  if (arguments.empty()) arguments.push_back(name.data());
  arguments.insert(arguments.end(), {option.data(), xcb.data(), nullptr});
  int qtArgc = static_cast<int>(arguments.size()) - 1;
  QApplication application(qtArgc, arguments.data());
  probe.reset();
  // Closing a message box or the dialog must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!icon.empty()) {
    const QImage image = QImage::fromData(icon.data(), static_cast<int>(icon.size()), "PNG");
    if (!image.isNull()) QApplication::setWindowIcon(plainIcon(QPixmap::fromImage(image)));
  }

  QtBackend backend;
  System system(backend);
  QObject signalContext;
  if (!endOnSignals(system, signalContext))
    std::fprintf(stderr, "%s: cannot catch SIGTERM and SIGINT\n", program.c_str());
  start(system);
  backend.sync();
  return QApplication::exec();
}

}  // namespace platform::qt
