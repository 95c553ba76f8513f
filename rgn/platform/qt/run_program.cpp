#include "rgn/platform/qt/run_program.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rgn/platform/qt/qt_backend.h"

namespace platform::qt {
namespace {

// Qt would print several lines and abort; the player gets one line instead.
bool displayReachable(const char* program) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "%s: no X display: DISPLAY is not set (start it from a desktop session)\n", program);
    return false;
  }
  xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
  const bool ok = xcb_connection_has_error(probe) == 0;
  xcb_disconnect(probe);
  if (!ok) std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", program, display);
  return ok;
}

}  // namespace

int runProgram(int argc, char** argv, const std::function<void(System&)>& start, std::span<const std::uint8_t> icon) {
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "kakemato";
  // A Wayland client can neither place itself nor stay on top: X11 or XWayland only, unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !displayReachable(program.c_str())) return 1;

  // Whole scale factors only, so that a sprite pixel is a square of device pixels.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  int qtArgc = argc;
  QApplication application(qtArgc, argv);
  // Closing a message box or the dialog must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!icon.empty()) {
    const QImage image = QImage::fromData(icon.data(), static_cast<int>(icon.size()), "PNG");
    if (!image.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
  }

  QtBackend backend;
  System system(backend);
  start(system);
  backend.sync();
  return QApplication::exec();
}

}  // namespace platform::qt
