// The real binary and Qt's platform plugins: whatever the environment or the
// command line ask for, the game is an X client, and with no X display it
// says so on one line and exits 1. As the only client of a server that ends
// with its last one, it starts all the same.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

struct PlatformCase {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
};
void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.name; }

class OtherPlatforms : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(OtherPlatforms, StillOpenTheGameOnTheXDisplay) {
  Display x;
  std::vector<std::string> argv{KAKEMATO_BINARY};
  argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  Program game(argv, GetParam().environment);
  const auto pid = static_cast<std::uint32_t>(game.pid());
  const xcb_window_t horse = x.findWindow(pid, "Form1", 20s);
  const xcb_window_t targets = x.findWindow(pid, "Form3", 20s);
  const bool shown = horse && targets && waitFor([&] { return x.viewable(horse) && x.viewable(targets); });
  kill(game.pid(), SIGTERM);
  const auto status = game.wait(20s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(shown) << "no game window on the X display; stderr: " << game.errors();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << game.errors();
  EXPECT_EQ(game.errors(), "");
}

// Qt 6.4 here has no wayland plugin (Debian's qt6-wayland would make that one
// a native Wayland client); offscreen and eglfs would show nothing on the desktop.
INSTANTIATE_TEST_SUITE_P(
    Platform, OtherPlatforms,
    ::testing::Values(PlatformCase{"Wayland", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"}, {}},
                      PlatformCase{"Offscreen", {"QT_QPA_PLATFORM=offscreen"}, {}},
                      PlatformCase{"Eglfs", {"QT_QPA_PLATFORM=eglfs"}, {}},
                      PlatformCase{"ListOfFallbacks", {"QT_QPA_PLATFORM=wayland;offscreen"}, {}},
                      PlatformCase{"WaylandSession",
                                   {"QT_QPA_PLATFORM", "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=sway",
                                    "WAYLAND_DISPLAY=wayland-0"},
                                   {}},
                      PlatformCase{"OnTheCommandLine", {"QT_QPA_PLATFORM"}, {"-platform", "offscreen"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment;
  const char* said;  // what the line must name
};
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class NoXDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoXDisplay, SaysSoOnOneLineAndExitsOne) {
  Program game({KAKEMATO_BINARY}, GetParam().environment);
  const auto status = game.wait(20s);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status << "\n" << game.errors();
  const std::string& said = game.errors();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.starts_with("kakemato: ") && said.ends_with("\n")) << said;
  EXPECT_NE(said.find("X11 display"), std::string::npos) << said;
  EXPECT_NE(said.find(GetParam().said), std::string::npos) << said;
}

// A Wayland session's variables must not lead it to a platform without X.
INSTANTIATE_TEST_SUITE_P(
    Platform, NoXDisplay,
    ::testing::Values(NoDisplayCase{"Unset",
                                    {"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-0"},
                                    "DISPLAY is not set"},
                      NoDisplayCase{"Empty", {"DISPLAY=", "QT_QPA_PLATFORM=offscreen"}, "DISPLAY is not set"},
                      NoDisplayCase{"Unreachable", {"DISPLAY=:97531", "QT_QPA_PLATFORM=wayland"}, "\":97531\""}),
    [](const auto& row) { return std::string(row.param.name); });

// Whether Qt's connection to the X server is open: its event queue's thread runs.
bool qtConnected(pid_t pid) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "QXcbEventQueue") return true;
  }
  return false;
}

// xinit and kiosks start the game as the server's only client, and such a server
// resets, or with -terminate ends, when its last client closes: the game's look
// for a display must not be that last client before Qt's connection is open.
TEST(StartUp, AsTheOnlyClientOfAServerThatEndsWithItsLastOne) {
  Program server({"/usr/bin/Xvfb", "-displayfd", "1", "-terminate", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
  const auto number = server.line(20s);
  ASSERT_TRUE(number) << "Xvfb did not start";
  const std::string display = ":" + *number;
  Program game({KAKEMATO_BINARY}, {"DISPLAY=" + display});
  // The test's own connection would keep the server up: it waits for the game's.
  ASSERT_TRUE(waitFor([&] { return qtConnected(game.pid()) || game.wait(0ms); }));
  ASSERT_FALSE(game.wait(0ms)) << game.errors();
  Display x(display.c_str());
  // No window manager: the game's windows are the root's children.
  ASSERT_TRUE(waitFor([&] {
    for (xcb_window_t w : x.children(x.root()))
      if (x.title(w) == "Form1" && x.viewable(w)) return true;
    return false;
  })) << game.errors();
  kill(game.pid(), SIGTERM);
  const auto status = game.wait(20s);
  ASSERT_TRUE(status) << "still running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << game.errors();
}

}  // namespace
