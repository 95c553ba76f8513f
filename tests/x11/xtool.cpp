// Our X helper on the command line, for the launcher and for looking by hand:
//
//   kakemato-xtool wait-wm SECONDS       until an EWMH window manager runs
//   kakemato-xtool shot FILE [X Y W H]   the screen, or part of it, as PNG
//   kakemato-xtool wait-selection NAME SECONDS   until a client owns the selection
//   kakemato-xtool find PID TITLE        the managed window of that process
//   kakemato-xtool shape WINDOW          its bounding and input rectangles, on the screen
//   kakemato-xtool backdrop RRGGBB       a desktop window of that colour under everything,
//                                        until it is killed
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "tests/x11/xtest.h"

namespace {

int usage() {
  std::cerr << "usage: kakemato-xtool wait-wm SECONDS | wait-selection NAME SECONDS | shot FILE [X Y W H] | find PID "
               "TITLE | shape WINDOW"
               " | backdrop RRGGBB | own-selection NAME\n";
  return 2;
}

// True once the window manager has taken a window of ours into a frame.
bool managesWindows(xtest::Display& x, std::chrono::milliseconds timeout) {
  const xcb_window_t probe = x.createWindow({0, 0, 8, 8}, 0, "probe");
  const auto event = x.waitEvent(
      [&](const xcb_generic_event_t& e) {
        return (e.response_type & 0x7f) == XCB_REPARENT_NOTIFY &&
               reinterpret_cast<const xcb_reparent_notify_event_t&>(e).window == probe;
      },
      timeout);
  x.destroyWindow(probe);
  return event != nullptr;
}

// Waits on events, not on a clock: the check window the manager announces,
// then a window it frames. A window mapped while openbox still starts may
// be missed, so the probe is mapped again until one is framed.
int waitForWindowManager(xtest::Display& x, int seconds) {
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x.connection(), x.root(), XCB_CW_EVENT_MASK, &mask);
  x.sync();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  bool announced = false;
  while (left() > std::chrono::milliseconds(0)) {
    if (!announced) {
      const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK");
      announced = !check.empty() && !x.cardinals(check[0], "_NET_SUPPORTING_WM_CHECK").empty();
      if (!announced) {
        x.waitEvent([](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY; },
                    left());
        continue;
      }
    }
    if (managesWindows(x, std::min(left(), std::chrono::milliseconds(1000)))) return 0;
  }
  std::cerr << "kakemato-xtool: no window manager came up in " << seconds << " s\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  try {
    xtest::Display x;
    if (command == "wait-wm" && argc == 3) return waitForWindowManager(x, std::atoi(argv[2]));
    if (command == "wait-selection" && argc == 4) {
      const xcb_atom_t selection = x.atom(argv[2]);
      const bool owned = xtest::waitFor(
          [&] {
            std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> r(
                xcb_get_selection_owner_reply(x.connection(), xcb_get_selection_owner(x.connection(), selection),
                                              nullptr),
                &std::free);
            return r && r->owner != XCB_NONE;
          },
          std::chrono::seconds(std::atoi(argv[3])));
      if (!owned) std::cerr << "kakemato-xtool: nobody took " << argv[2] << "\n";
      return owned ? 0 : 1;
    }
    if (command == "shot" && (argc == 3 || argc == 7)) {
      const xtest::Rect area =
          argc == 7 ? xtest::Rect{std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])}
                    : xtest::Rect{0, 0, x.width(), x.height()};
      return xtest::writePng(x.grab(area), argv[2]) ? 0 : 1;
    }
    if (command == "find" && argc == 4) {
      const xcb_window_t w = x.findWindow(static_cast<std::uint32_t>(std::atol(argv[2])), argv[3]);
      if (!w) return 1;
      std::printf("0x%x\n", w);
      return 0;
    }
    if (command == "shape" && argc == 3) {
      const auto window = static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
      std::cout << "bounding " << xtest::toString(x.boundingShape(window)) << "\n"
                << "input    " << xtest::toString(x.inputShape(window)) << "\n";
      return 0;
    }
    if (command == "own-selection" && argc == 3) {
      // A stand-in for a compositing manager: the selection it holds, held until this ends.
      const xcb_window_t owner = xcb_generate_id(x.connection());
      xcb_create_window(x.connection(), XCB_COPY_FROM_PARENT, owner, x.root(), -1, -1, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_set_selection_owner(x.connection(), owner, x.atom(argv[2]), XCB_CURRENT_TIME);
      x.sync();
      std::printf("0x%x\n", owner);
      std::fflush(stdout);
      pause();
      return 0;
    }
    if (command == "backdrop" && argc == 3) {
      const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
      const xcb_window_t w = x.createWindow({0, 0, x.width(), x.height()}, colour, "backdrop", [&](xcb_window_t made) {
        // A desktop window: below everything else, undecorated, never focused.
        x.setAtoms(made, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
      });
      if (!xtest::waitFor([&] { return x.viewable(w); })) return 1;
      std::printf("0x%x\n", w);
      std::fflush(stdout);
      pause();
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "kakemato-xtool: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
