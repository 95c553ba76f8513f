// The desktop comparison: Kakemato, oneko, xpenguins, a bare Qt window and the
// floor (our own X client that replays the gallop's shapes), each for the same
// time on a 1024 x 768 Xvfb server, measured by an X client of ours that watches
// their windows (shape, configure, map and damage events), presses Kakemato's
// start button, answers its message boxes and moves the pointer for oneko.
// Kakemato, the floor and Kakemato on a 3840 x 2160 server run together, each on
// a server of its own; the others alone. Then the 100-arrow run on a 3840 x 768
// server: the CPU of each tick as the arrows hanging at the top grow.
//
//   kakemato-deskbench --kakemato PATH --bare PATH --floor PATH --out DIR
//                      [--oneko PATH] [--xpenguins PATH] [--seconds N]
//                      [--repetitions N] [--idle-seconds N] [--only gallop|arrows]
//                      [--raw-damage] [--fail-on-miss]
//
// It prints the table with each target's PASS or FAIL (the exit status is 3 on
// a FAIL only with --fail-on-miss), and writes into DIR: table.md, summary.tsv
// (the bars), intervals-1024x768.txt and intervals-3840x2160.txt (the tick
// intervals, ms), arrows.tsv (the 100-arrow rows, the floor's last),
// arrow-ticks.tsv (every tick) and arrows-top-N.ppm (the top of the screen as
// run N ends).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/desktop/methodology_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "kakemato-deskbench: %s\n", what.c_str());
  std::exit(1);
}

// --- /proc ---------------------------------------------------------------

// The time a process ran, all its threads, in ms: the scheduler's nanoseconds,
// since user plus system time comes in 10 ms steps, as much as a tenth of what
// a program takes in a run.
double cpuMs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(tasks.c_str())) {
    double ns = 0;
    bool read = false;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
      double ran = 0;
      if (in >> ran) {
        ns += ran;
        read = true;
      }
    }
    closedir(dir);
    if (read) return ns / 1e6;
  }
  // Kernels without scheduler statistics: user plus system time.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  // After "(comm)": state is field 3, utime 14 and stime 15, counted from 1.
  if (f.size() < 13) return 0;
  const double ticks = std::stod(f[11]) + std::stod(f[12]);
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status in kB.
double statusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  }
  return 0;
}

// The times a process's threads went to sleep or were put off the CPU: each
// wake-up of an idle program ends in one.
long contextSwitches(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  long n = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + e->d_name + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          n += std::atol(line.c_str() + line.find(':') + 1);
      }
    }
    closedir(dir);
  }
  return n;
}

// --- processes -------------------------------------------------------------

struct Child {
  pid_t pid = -1;
  Clock::time_point started;
};

Child spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& runtime,
            const std::string& log) {
  Child c;
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid < 0) fail("fork failed");
  if (c.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return c;
}

// Ends a child we started: TERM, then KILL if it has not gone within two seconds.
void stop(Child& c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGTERM);
  const auto deadline = Clock::now() + 2s;
  while (Clock::now() < deadline) {
    if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
      c.pid = -1;
      return;
    }
    std::this_thread::sleep_for(5ms);  // polling the child's end, bounded by the deadline
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  c.pid = -1;
}

struct Server {
  pid_t pid = -1;
  std::string display;
};

Server startXvfb(int width, int height, const std::string& log) {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe failed");
  Server s;
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string displayFd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
           screen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 200) > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
  }
  close(fds[0]);
  if (number.empty()) fail("Xvfb did not start (see " + log + ")");
  s.display = ":" + number.substr(0, number.find('\n'));
  return s;
}

// --- the X client ------------------------------------------------------------

// --raw-damage: the watcher takes an event for every rectangle drawn, as this bench did at first.
bool rawDamage = false;

struct Win {
  bool topLevel = false;
  bool overrideRedirect = false;
  bool mapped = false;
  std::string title;
};

class Observer {
 public:
  explicit Observer(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) fail("cannot open " + display);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen_->root;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c_, &xcb_shape_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!shape || !shape->present || !damage || !damage->present) fail("the X server lacks SHAPE or DAMAGE");
    shapeBase_ = shape->first_event;
    damageBase_ = damage->first_event;
    free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    returnKey_ = keycodeOf(0xff0d);
    sync();
  }
  ~Observer() { xcb_disconnect(c_); }

  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }
  std::map<xcb_window_t, Win>& windows() { return windows_; }
  void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  // Called for every event that shows a change of a program window, with the time it came.
  std::function<void(Clock::time_point)> onChange;
  // empty: the shape shows no pixel, as the parked shot line's does (none, or one above and left of the window).
  std::function<void(xcb_window_t, std::uint32_t serverTime, bool bounding, bool empty)> onShape;
  std::function<void(xcb_window_t)> onMap, onUnmap;

  // Handles events until cond holds or the time is up; true when it held.
  bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout,
                 const std::function<void()>& idle = {}, std::chrono::milliseconds idleEvery = 50ms) {
    const auto deadline = Clock::now() + timeout;
    auto nextIdle = Clock::now();
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        handle(*e, Clock::now());
        free(e);
      }
      if (xcb_connection_has_error(c_)) fail("lost the X connection");
      if (cond()) return true;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      if (idle && now >= nextIdle) {
        idle();
        xcb_flush(c_);
        nextIdle = now + idleEvery;
      }
      auto until = deadline;
      if (idle) until = std::min(until, nextIdle);
      const int wait = std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
      xcb_flush(c_);
      pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&p, 1, std::min(wait, 1000));
    }
  }

  std::string title(xcb_window_t w) {
    auto cookie = xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(xcb_get_property_reply(c_, cookie, nullptr), &free);
    if (!r) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  struct Rect {
    int x, y, w, h;
  };
  std::optional<Rect> geometry(xcb_window_t w) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> g(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr), &free);
    if (!g) return std::nullopt;
    return Rect{g->x, g->y, g->width, g->height};
  }

  // Both the bounding and the input shape are set (differ from the plain window).
  bool shapesSet(xcb_window_t w) {
    const auto g = geometry(w);
    if (!g) return false;
    std::unique_ptr<xcb_shape_query_extents_reply_t, decltype(&free)> e(
        xcb_shape_query_extents_reply(c_, xcb_shape_query_extents(c_, w), nullptr), &free);
    if (!e || !e->bounding_shaped) return false;
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&free)> r(
        xcb_shape_get_rectangles_reply(c_, xcb_shape_get_rectangles(c_, w, XCB_SHAPE_SK_INPUT), nullptr), &free);
    if (!r) return false;
    const int n = xcb_shape_get_rectangles_rectangles_length(r.get());
    const xcb_rectangle_t* rs = xcb_shape_get_rectangles_rectangles(r.get());
    const bool plain = n == 1 && rs[0].x == 0 && rs[0].y == 0 && rs[0].width == g->w && rs[0].height == g->h;
    return n > 0 && !plain;
  }

  // The screen's pixels (0xRRGGBB), row by row.
  std::vector<std::uint32_t> grab(int x, int y, int w, int h) {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> r(
        xcb_get_image_reply(c_,
                            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<std::int16_t>(x),
                                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w),
                                          static_cast<std::uint16_t>(h), ~0u),
                            nullptr),
        &free);
    std::vector<std::uint32_t> out;
    if (!r || xcb_get_image_data_length(r.get()) < w * h * 4) return out;
    const auto* d = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
    out.assign(d, d + static_cast<std::ptrdiff_t>(w) * h);
    for (auto& p : out) p &= 0xffffffu;
    return out;
  }

  void motion(int x, int y) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_flush(c_);
  }
  void press(int x, int y) {
    motion(x, y);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }
  // Return into that window: the focus is put there first.
  void enterInto(xcb_window_t w) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_test_fake_input(c_, XCB_KEY_PRESS, returnKey_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, returnKey_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
  }
  void warp(int x, int y) {
    xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  }
  void forget() { windows_.clear(); }
  // Programs that draw on the root window itself (xpenguins) are seen through its damage.
  void watchRoot(bool on) {
    if (on && !rootDamage_) {
      rootDamage_ = xcb_generate_id(c_);
      xcb_damage_create(c_, rootDamage_, root_, damageLevel());
    } else if (!on && rootDamage_) {
      xcb_damage_destroy(c_, rootDamage_);
      rootDamage_ = 0;
    }
    sync();
  }
  std::function<void()> onRootDamage;

 private:
  std::uint8_t keycodeOf(std::uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> r(
        xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr),
        &free);
    if (!r) return 36;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
    for (int k = 0; k < count; ++k) {
      for (int i = 0; i < r->keysyms_per_keycode; ++i) {
        if (syms[k * r->keysyms_per_keycode + i] == keysym) return static_cast<std::uint8_t>(setup->min_keycode + k);
      }
    }
    return 36;
  }

  static std::uint8_t damageLevel() {
    return rawDamage ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY;
  }

  void track(xcb_window_t w, bool topLevel, bool overrideRedirect) {
    if (windows_.count(w)) return;
    Win& win = windows_[w];
    win.topLevel = topLevel;
    win.overrideRedirect = overrideRedirect;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
    xcb_shape_select_input(c_, w, 1);
    // A window's damage holds its children's drawing too: one on each top-level
    // window sees every drawing. It reports, as a compositing manager's does, only
    // that damage began, and is emptied again at once: an event for each rectangle
    // drawn would cost the server more than many a program's own drawing.
    if (topLevel) {
      xcb_damage_damage_t damage = xcb_generate_id(c_);
      xcb_damage_create(c_, damage, w, damageLevel());
    }
    // Children made before we listened.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr), &free);
    if (!tree) return;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) track(kids[i], false, false);
  }

  void changed(Clock::time_point at) {
    if (onChange) onChange(at);
  }

  void handle(const xcb_generic_event_t& e, Clock::time_point at) {
    const int type = e.response_type & 0x7f;
    if (type == 0) return;  // errors: windows that went before we asked about them
    if (type == shapeBase_ + XCB_SHAPE_NOTIFY) {
      const auto& s = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
      if (!windows_.count(s.affected_window)) return;
      changed(at);
      if (onShape) {
        onShape(s.affected_window, s.server_time, s.shape_kind == XCB_SHAPE_SK_BOUNDING,
                s.shaped && (s.extents_width == 0 || s.extents_height == 0 || s.extents_x + s.extents_width <= 0 ||
                             s.extents_y + s.extents_height <= 0));
      }
      return;
    }
    if (type == damageBase_ + XCB_DAMAGE_NOTIFY) {
      const auto& d = reinterpret_cast<const xcb_damage_notify_event_t&>(e);
      if (!rawDamage) xcb_damage_subtract(c_, d.damage, XCB_NONE, XCB_NONE);
      if (d.drawable == root_ && onRootDamage) onRootDamage();
      changed(at);
      return;
    }
    switch (type) {
      case XCB_CREATE_NOTIFY: {
        const auto& c = reinterpret_cast<const xcb_create_notify_event_t&>(e);
        if (c.parent == root_ || windows_.count(c.parent)) track(c.window, c.parent == root_, c.override_redirect);
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto& m = reinterpret_cast<const xcb_map_notify_event_t&>(e);
        auto found = windows_.find(m.window);
        if (found == windows_.end()) break;
        found->second.mapped = true;
        if (found->second.topLevel) found->second.title = title(m.window);
        changed(at);
        if (onMap) onMap(m.window);
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto& u = reinterpret_cast<const xcb_unmap_notify_event_t&>(e);
        auto found = windows_.find(u.window);
        if (found == windows_.end()) break;
        found->second.mapped = false;
        changed(at);
        if (onUnmap) onUnmap(u.window);
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
        if (c.event == c.window) break;  // the same change, told to the window itself
        if (!windows_.count(c.window)) break;
        changed(at);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto& d = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
        if (d.event == d.window) break;
        windows_.erase(d.window);
        break;
      }
      default: break;
    }
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  xcb_window_t root_;
  int shapeBase_ = 0, damageBase_ = 0;
  std::uint8_t returnKey_ = 36;
  std::map<xcb_window_t, Win> windows_;
  xcb_damage_damage_t rootDamage_ = 0;
};

// --- figures -------------------------------------------------------------------

struct Stats {
  std::size_t n = 0;
  double mean = 0, sd = 0, max = 0;
};

Stats stats(const std::vector<double>& v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(s.sd / static_cast<double>(v.size() - 1)) : 0;
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Result {
  std::string name;
  std::string screen;
  double seconds = 0;
  double clientMs = 0, serverMs = 0;
  double rssMb = 0;
  std::size_t frames = 0;
  std::vector<double> startups;   // ms
  std::vector<double> firstMaps;  // Kakemato: exec to its first window mapped, ms
  std::vector<double> intervals;  // Kakemato only, ms
  int boxes = 0, runs = 0, recreated = 0;
  double fps() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
  // No figure for a program that hardly draws (the bare window): its CPU is not that of frames.
  double perFrame() const { return fps() >= 1 ? (clientMs + serverMs) / static_cast<double>(frames) : NAN; }
};

// Runs measured over one window of time, each on an X server of its own: each waits, reading
// its events, until all have come, since this machine's speed drifts over minutes.
class Together {
 public:
  explicit Together(int parties) : parties_(parties) {}
  void arrive(Observer& x) {
    arrived_.fetch_add(1);
    if (!x.waitUntil([&] { return arrived_.load() >= parties_; }, 120s, [] {}, 5ms)) {
      fail("the runs measured together did not all start within 120 s");
    }
  }

 private:
  const int parties_;
  std::atomic<int> arrived_{0};
};

// Bursts of change events less than this apart are one frame.
constexpr auto kFrameGap = 15ms;

struct Frames {
  std::size_t count = 0;
  std::optional<Clock::time_point> last;
  bool counting = false;
  void on(Clock::time_point at) {
    if (!counting) return;
    if (!last || at - *last > kFrameGap) ++count;
    last = at;
  }
};

// --- the 100-arrow run -----------------------------------------------------------

// Where a run of the 100-arrow bench is: the first ticks settle, the horse
// gallops alone, the bench shoots until 100 arrows hang, a few ticks settle,
// and the horse gallops on under the 100 arrows until the run ends.
enum class Phase { Warmup, Gallop, Shooting, Settling, Full };
constexpr int kWarmupTicks = 10, kGallopTicks = 300, kSettleTicks = 5;

// One tick of the horse: the CPU from its first shape change to the next tick's,
// which holds the tick's shot and target frames, as the phase and arrows it began with.
struct Tick {
  Phase phase;
  int arrows;
  double clientUs, serverUs;
  std::uint32_t serverTime;  // of its first shape change, ms
};

struct ArrowRun {
  std::vector<Tick> ticks;
  int presses = 0, shotStarts = 0, arrows = 0;
  bool ended = false;
};

// The rows of the table: ticks of a phase whose arrows, as the tick began, lie in [from, to).
struct Bucket {
  const char* label;
  Phase phase;
  int from, to;
};
constexpr Bucket kBuckets[] = {
    {"0, gallop only", Phase::Gallop, 0, 1},      {"0-10, shooting", Phase::Shooting, 0, 10},
    {"40-50, shooting", Phase::Shooting, 40, 50}, {"90-100, shooting", Phase::Shooting, 90, 100},
    {"100, gallop only", Phase::Full, 100, 101},
};

struct PerTick {
  std::size_t n = 0;
  double clientUs = NAN, serverUs = NAN;
  double totalUs() const { return clientUs + serverUs; }
};

PerTick perTick(const ArrowRun& run, const Bucket& b) {
  PerTick p;
  double client = 0, server = 0;
  for (const Tick& t : run.ticks) {
    if (t.phase != b.phase || t.arrows < b.from || t.arrows >= b.to) continue;
    ++p.n;
    client += t.clientUs;
    server += t.serverUs;
  }
  if (p.n > 0) {
    p.clientUs = client / static_cast<double>(p.n);
    p.serverUs = server / static_cast<double>(p.n);
  }
  return p;
}

double serverUsPerFrame(const Result& r) {
  return r.frames > 0 ? r.serverMs * 1000 / static_cast<double>(r.frames) : NAN;
}

// The top rows of the screen as a binary PPM picture.
void writePpm(const std::string& path, Observer& x, int rows) {
  const auto pixels = x.grab(0, 0, x.width(), rows);
  if (pixels.empty()) return;
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << x.width() << " " << rows << "\n255\n";
  for (std::uint32_t p : pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    f.write(rgb, 3);
  }
}

struct Bench {
  std::string kakemato, bare, floor, oneko = "/usr/games/oneko", xpenguins = "/usr/bin/xpenguins";
  std::string out;
  std::string runtime;
  int seconds = 20;
  int startupRuns = 5;
  int repetitions = 2;                             // of the 100-arrow run
  int idleSeconds = 130;                           // Kakemato left alone at its opening
  std::string only;                                // "gallop" or "arrows": that part alone, printed
  double arrowsOpeningRssMb = 0, arrowsRssMb = 0;  // Kakemato's peak RSS before and after the 100-arrow runs

  std::string log(const std::string& name) const { return out + "/" + name + ".log"; }

  // Waits until the program's first top-level window is mapped; its time from exec in ms.
  double firstMap(Observer& x, const Child& c, bool onRoot) {
    bool mapped = false;
    x.onMap = [&](xcb_window_t w) { mapped = mapped || x.windows()[w].topLevel; };
    x.onRootDamage = [&] { mapped = mapped || onRoot; };
    if (!x.waitUntil([&] { return mapped; }, 20s)) fail("no window mapped in 20 s (see the logs in " + out + ")");
    x.onMap = nullptr;
    x.onRootDamage = nullptr;
    return msSince(c.started);
  }

  // Until Form1 (the horse) and Form3 (the targets) are mapped with both shapes set; firstMapMs
  // gets the time to its first window.
  double kakematoOpening(Observer& x, const Child& c, double* firstMap = nullptr) {
    double firstMapMs = 0;
    auto ready = [&] {
      bool horse = false, targets = false;
      for (auto& [w, win] : x.windows()) {
        if (!win.topLevel || !win.mapped) continue;
        if (win.title == "Form1" && !horse) horse = x.shapesSet(w);
        if (win.title == "Form3" && !targets) targets = x.shapesSet(w);
      }
      return horse && targets;
    };
    bool dirty = false;
    x.onMap = [&](xcb_window_t w) {
      dirty = true;
      if (firstMapMs == 0 && x.windows()[w].topLevel) firstMapMs = msSince(c.started);
    };
    x.onShape = [&](xcb_window_t, std::uint32_t, bool, bool) { dirty = true; };
    const bool ok = x.waitUntil(
        [&] {
          if (!dirty) return false;
          dirty = false;
          return ready();
        },
        30s);
    x.onMap = nullptr;
    x.onShape = nullptr;
    if (!ok) fail("Kakemato's opening scene did not show in 30 s (see the logs in " + out + ")");
    if (firstMap) *firstMap = firstMapMs;
    return msSince(c.started);
  }

  void endProgram(Observer& x, Child& c) {
    stop(c);
    // Its windows go with its connection.
    x.waitUntil(
        [&] {
          return std::none_of(x.windows().begin(), x.windows().end(),
                              [](const auto& w) { return w.second.topLevel && w.second.mapped; });
        },
        5s);
    x.forget();
  }

  // The red start button at the bottom left: the middle of its red pixels.
  std::optional<std::pair<int, int>> startButton(Observer& x) {
    const int w = std::min(120, x.width()), h = std::min(120, x.height());
    const int top = x.height() - h;
    const auto pixels = x.grab(0, top, w, h);
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h && !pixels.empty(); ++y) {
      for (int i = 0; i < w; ++i) {
        if (pixels[static_cast<std::size_t>(y) * w + i] == 0xff0000u) {
          sx += i;
          sy += y;
          ++n;
        }
      }
    }
    if (n < 4) return std::nullopt;
    return std::make_pair(static_cast<int>(sx / n), top + static_cast<int>(sy / n));
  }

  // Kakemato's opening and the bare Qt window's first map, launched in turn, so that both see the
  // machine as it is: into their results' start-ups.
  void startupsInTurn(Observer& x, const std::string& display, Result& kakematoResult, Result& bareResult) {
    kakematoResult.startups.clear();
    kakematoResult.firstMaps.clear();
    bareResult.startups.clear();
    for (int i = 0; i < startupRuns; ++i) {
      Child k = spawn({kakemato}, display, runtime, log("kakemato-1024x768"));
      double firstMapMs = 0;
      kakematoResult.startups.push_back(kakematoOpening(x, k, &firstMapMs));
      kakematoResult.firstMaps.push_back(firstMapMs);
      endProgram(x, k);
      Child q = spawn({bare}, display, runtime, log("bare Qt window"));
      bareResult.startups.push_back(firstMap(x, q, false));
      endProgram(x, q);
    }
  }

  // startups: the launches whose start-up is kept, the last of them measured on.
  Result runKakemato(Observer& x, pid_t server, const std::string& display, const std::string& screen, int startups,
                     Together* together = nullptr) {
    Result r;
    r.name = "Kakemato";
    r.screen = screen;
    const std::string logged = log("kakemato-" + screen);
    double firstMapMs = 0;
    for (int i = 1; i < startups; ++i) {
      Child c = spawn({kakemato}, display, runtime, logged);
      r.startups.push_back(kakematoOpening(x, c, &firstMapMs));
      r.firstMaps.push_back(firstMapMs);
      endProgram(x, c);
    }
    Child c = spawn({kakemato}, display, runtime, logged);
    r.startups.push_back(kakematoOpening(x, c, &firstMapMs));
    r.firstMaps.push_back(firstMapMs);

    std::optional<std::pair<int, int>> button;
    x.waitUntil([&] { return (button = startButton(x)).has_value(); }, 10s, [] {}, 20ms);
    if (!button) fail("cannot find Kakemato's red start button on the screen");

    Frames frames;
    std::optional<std::uint32_t> lastTick;  // server time of the horse's last shape
    bool galloping = false;                 // within a run: ticks are intervals
    std::optional<Clock::time_point> pressedAt, boxSince;
    bool awaitingRest = false;  // a box has gone: press once the resting frame shows
    std::optional<xcb_window_t> box;
    std::vector<xcb_window_t> horseWindows;

    x.onChange = [&](Clock::time_point at) { frames.on(at); };
    // A frame's bounding shape may take two requests, its input shape is copied from it once.
    x.onShape = [&](xcb_window_t w, std::uint32_t time, bool bounding, bool) {
      const Win& win = x.windows()[w];
      if (bounding || !win.topLevel || win.title != "Form1") return;
      if (std::find(horseWindows.begin(), horseWindows.end(), w) == horseWindows.end()) horseWindows.push_back(w);
      if (awaitingRest && !box) {
        awaitingRest = false;
        x.press(button->first, button->second);
        pressedAt = Clock::now();
        return;
      }
      if (!galloping && pressedAt) {
        galloping = true;  // the first tick after the press
        ++r.runs;
        pressedAt.reset();
        lastTick = time;
        return;
      }
      if (galloping && lastTick) r.intervals.push_back(static_cast<double>(time - *lastTick));
      lastTick = time;
    };
    x.onMap = [&](xcb_window_t w) {
      Win& win = x.windows()[w];
      if (!win.topLevel || win.overrideRedirect || win.title.rfind("Form", 0) == 0) return;
      // A message box: the score (OK) or the question (Yes); Return takes the default.
      galloping = false;
      lastTick.reset();
      box = w;
      boxSince = Clock::now();
      ++r.boxes;
      x.enterInto(w);
    };
    x.onUnmap = [&](xcb_window_t w) {
      if (box && *box == w) {
        box.reset();
        awaitingRest = true;
      }
    };

    if (together) together->arrive(x);
    const double client0 = cpuMs(c.pid), server0 = cpuMs(server);
    const auto start = Clock::now();
    frames.counting = true;
    x.press(button->first, button->second);
    pressedAt = Clock::now();
    x.waitUntil([] { return false; }, std::chrono::seconds(seconds),
                [&] {
                  // Answers again a box that has not gone, presses again a press that did not start a run.
                  if (box && boxSince && Clock::now() - *boxSince > 1s) {
                    x.enterInto(*box);
                    boxSince = Clock::now();
                  }
                  if (pressedAt && !galloping && Clock::now() - *pressedAt > 1s) {
                    x.press(button->first, button->second);
                    pressedAt = Clock::now();
                  }
                });
    r.seconds = msSince(start) / 1000.0;
    r.clientMs = cpuMs(c.pid) - client0;
    r.serverMs = cpuMs(server) - server0;
    r.rssMb = statusKb(c.pid, "VmHWM") / 1024.0;
    r.frames = frames.count;
    r.recreated = static_cast<int>(horseWindows.size()) - 1;
    x.onChange = nullptr;
    x.onShape = nullptr;
    x.onMap = nullptr;
    x.onUnmap = nullptr;
    endProgram(x, c);
    return r;
  }

  // The 100-arrow run, repeated: a run started by the red button, and a press on the
  // horse's body whenever the last shot has landed (about every 145 ms), until 100
  // arrows hang; then the horse gallops on alone to the end of the run. Nothing is
  // asked of the program or the server while it runs: the ticks are the horse
  // window's shape changes, and an arrow is the shot line's shape going empty again,
  // which a shot's resolution does just before it records the arrow.
  std::vector<ArrowRun> runArrows(Observer& x, pid_t server, const std::string& display, int runsWanted) {
    Child c = spawn({kakemato}, display, runtime, log("kakemato-arrows"));
    kakematoOpening(x, c);
    std::optional<std::pair<int, int>> button;
    x.waitUntil([&] { return (button = startButton(x)).has_value(); }, 10s, [] {}, 20ms);
    if (!button) fail("cannot find Kakemato's red start button on the screen");
    xcb_window_t horse = 0, line = 0;
    for (const auto& [w, win] : x.windows()) {
      if (!win.topLevel) continue;
      if (win.title == "Form1") horse = w;
      if (win.title == "Form2") line = w;
    }
    if (!horse || !line) fail("cannot find Kakemato's horse window and shot line");
    // The horse's body in every gallop frame: 22 px right of its left edge, 11 px below its
    // top, which stands 28 px above the bottom of the work area (the screen, without a window manager).
    const int bodyX = 22, bodyY = x.height() - 28 + 11;
    arrowsOpeningRssMb = statusKb(c.pid, "VmHWM") / 1024.0;

    std::vector<ArrowRun> runs;
    for (int rep = 0; rep < runsWanted; ++rep) {
      ArrowRun run;
      int n = 0, settleUntil = 0;
      Phase phase = Phase::Warmup, tickPhase = phase;
      int tickArrows = 0;
      double client0 = 0, server0 = 0;
      bool started = false, lineOut = false, awaitingShot = false, restShown = false;
      int boxesAnswered = 0;
      std::optional<std::uint32_t> lastShape, tickTime;
      std::optional<Clock::time_point> lastShapeSeen;
      std::optional<Clock::time_point> pressedButton, lastPress, lastLanding, boxSince;
      std::optional<xcb_window_t> box;

      const auto beginTick = [&](std::uint32_t time) {
        const double client = cpuMs(c.pid), srv = cpuMs(server);
        if (n > 0)
          run.ticks.push_back({tickPhase, tickArrows, (client - client0) * 1000, (srv - server0) * 1000, *tickTime});
        tickTime = time;
        client0 = client;
        server0 = srv;
        ++n;
        if (phase == Phase::Warmup && n > kWarmupTicks) phase = Phase::Gallop;
        if (phase == Phase::Gallop && n > kWarmupTicks + kGallopTicks) phase = Phase::Shooting;
        if (phase == Phase::Settling && n >= settleUntil) phase = Phase::Full;
        if (phase != tickPhase) {
          // Where each phase began, on the monotonic clock (perf record -k mono), to profile one phase.
          timespec ts{};
          clock_gettime(CLOCK_MONOTONIC, &ts);
          std::ofstream(out + "/phases.txt", std::ios::app)
              << "run " << rep + 1 << " phase " << static_cast<int>(phase) << " at " << ts.tv_sec << "." << std::setw(9)
              << std::setfill('0') << ts.tv_nsec << "\n";
        }
        tickPhase = phase;
        tickArrows = run.arrows;
      };
      // The shot line shows at its shot's place, and shows nothing again when the shot lands.
      const auto lineShaped = [&](bool onScreen) {
        if (!started || run.ended) return;
        if (onScreen && !lineOut) ++run.shotStarts;
        if (!onScreen && lineOut) {
          ++run.arrows;
          awaitingShot = false;
          lastLanding = Clock::now();
          if (run.arrows >= 100 && phase == Phase::Shooting) {
            phase = Phase::Settling;
            settleUntil = n + kSettleTicks;
          }
        }
        lineOut = onScreen;
      };
      x.onShape = [&](xcb_window_t w, std::uint32_t time, bool bounding, bool empty) {
        if (w == line && bounding) lineShaped(!empty);
        if (w != horse) return;
        if (!started) {
          restShown = true;
          return;
        }
        if (run.ended) return;
        // A tick's shape changes come together, ticks at least a beat apart: as the server's
        // times tell, or as they came here when the server's clock stood still in between.
        const auto now = Clock::now();
        if (!lastShape || time - *lastShape > 25 || now - *lastShapeSeen > 40ms) beginTick(time);
        lastShape = time;
        lastShapeSeen = now;
      };
      x.onMap = [&](xcb_window_t w) {
        Win& win = x.windows()[w];
        if (!win.topLevel || win.overrideRedirect || win.title.rfind("Form", 0) == 0) return;
        // The score, then the question: the tick that shows them is not counted. The arrows
        // still hang while the score shows: the top of the screen is kept, to look at.
        if (started && !run.ended) writePpm(out + "/arrows-top-" + std::to_string(rep + 1) + ".ppm", x, 40);
        run.ended = run.ended || started;
        box = w;
        boxSince = Clock::now();
        x.enterInto(w);
      };
      x.onUnmap = [&](xcb_window_t w) {
        if (box && *box == w) {
          box.reset();
          ++boxesAnswered;
        }
      };

      // The opening scene (again, after Yes), then the run.
      x.waitUntil([&] { return restShown || rep == 0; }, 5s);
      started = true;
      x.press(button->first, button->second);
      pressedButton = Clock::now();
      const bool done = x.waitUntil([&] { return run.ended && boxesAnswered >= 2 && !box; }, 240s,
                                    [&] {
                                      const auto now = Clock::now();
                                      if (box && boxSince && now - *boxSince > 1s) {
                                        x.enterInto(*box);
                                        boxSince = now;
                                      }
                                      if (n == 0 && pressedButton && now - *pressedButton > 1s) {
                                        x.press(button->first, button->second);
                                        pressedButton = now;
                                      }
                                      if (phase != Phase::Shooting || run.arrows >= 100) return;
                                      // The next shot once the last has landed and its tick is done, or again when a
                                      // press was lost.
                                      const bool landed = !awaitingShot && (!lastPress || now - *lastPress >= 130ms) &&
                                                          (!lastLanding || now - *lastLanding >= 25ms);
                                      if (landed || (awaitingShot && now - *lastPress > 400ms)) {
                                        x.press(3 * n + bodyX, bodyY);
                                        lastPress = now;
                                        awaitingShot = true;
                                        ++run.presses;
                                      }
                                    },
                                    5ms);
      if (!done) fail("the 100-arrow run did not end with its two message boxes in 240 s");
      runs.push_back(std::move(run));
      x.onShape = nullptr;
      x.onMap = nullptr;
      x.onUnmap = nullptr;
    }
    arrowsRssMb = statusKb(c.pid, "VmHWM") / 1024.0;
    endProgram(x, c);
    return runs;
  }

  // Kakemato left alone at its opening: its threads' wake-ups, when they came
  // (seconds after the opening showed), and the X server's CPU meanwhile.
  struct Idle {
    int seconds = 0;
    long wakeups = 0;
    std::vector<int> at;
    double serverMs = 0;
  };
  Idle idleAtOpening(Observer& x, pid_t server, const std::string& display, int forSeconds) {
    Idle idle;
    idle.seconds = forSeconds;
    if (forSeconds <= 0) return idle;
    Child c = spawn({kakemato}, display, runtime, log("kakemato-idle"));
    kakematoOpening(x, c);
    // The opening's own events settle first.
    x.waitUntil([] { return false; }, 500ms);
    long last = contextSwitches(c.pid);
    const long first = last;
    const double server0 = cpuMs(server);
    const auto start = Clock::now();
    for (int s = 1; s <= forSeconds; ++s) {
      // Nothing to wait on but the time: the bench's own wake-ups must not reach the program.
      std::this_thread::sleep_until(start + std::chrono::seconds(s));
      x.waitUntil([] { return true; }, 0ms);
      const long now = contextSwitches(c.pid);
      if (now != last) idle.at.push_back(s);
      last = now;
    }
    idle.wakeups = last - first;
    idle.serverMs = cpuMs(server) - server0;
    endProgram(x, c);
    return idle;
  }

  // Floors of the gallop at 1024 x 768, each on an X server of its own, a result for each of
  // `kinds` (its name and command), over the same 20 s as the runs `alongside` starts, which wait on
  // the same Together, made for the floors and `runs` more.
  using FloorKind = std::pair<std::string, std::vector<std::string>>;
  std::vector<Result> floorsAlongside(const std::vector<FloorKind>& kinds, int runs,
                                      const std::function<void(Together&)>& alongside) {
    std::vector<Result> results(kinds.size());
    Together together(static_cast<int>(kinds.size()) + runs);
    std::vector<Server> servers;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      servers.push_back(startXvfb(1024, 768, log("xvfb-1024x768-floor-" + std::to_string(i + 1))));
      threads.emplace_back([&, i, server = servers.back()] {
        Observer x(server.display);
        results[i] =
            runOther(x, server.pid, server.display, kinds[i].first, kinds[i].second, false, false, 1, &together);
      });
    }
    alongside(together);
    for (std::thread& t : threads) t.join();
    for (const Server& server : servers) {
      kill(server.pid, SIGTERM);
      waitpid(server.pid, nullptr, 0);
    }
    return results;
  }

  // The floor again beside the floor under the targets as a run begins and that from a Qt event
  // loop, the least a Qt program showing the scene could cost: apart from the runs a target
  // compares, so that those are measured as they were before these floors.
  std::vector<Result> qtFloors() {
    return floorsAlongside({{"floor, again", {floor}},
                            {"floor under the targets", {floor, "--targets"}},
                            {"floor in Qt, under the targets", {floor, "--targets", "--qt"}}},
                           0, [](Together&) {});
  }

  // The floor on the arrow run's screen, alone and under a window that shows the targets with 100
  // arrows hanging: how much the same gallop costs the server more with only those arrows above it.
  std::pair<Result, Result> floorUnderArrows(Observer& x, pid_t server, const std::string& display) {
    Result alone = runOther(x, server, display, "floor", {floor}, false);
    Result under = runOther(x, server, display, "floor under 100 arrows", {floor, "--arrows"}, false);
    return {alone, under};
  }

  // One part alone, for a quick look while changing the program: the gallop at 1024 x 768 with
  // the floor beside it, or the 100-arrow run; its figures are printed, no table is written.
  int runOnly() {
    if (only == "gallop") {
      Server s = startXvfb(1024, 768, log("xvfb-1024x768"));
      Observer x(s.display);
      std::vector<Result> all{Result()};
      for (Result& f : floorsAlongside({{"floor", {floor}}}, 1, [&](Together& together) {
             all[0] = runKakemato(x, s.pid, s.display, "1024x768", startupRuns, &together);
           }))
        all.push_back(std::move(f));
      kill(s.pid, SIGTERM);
      waitpid(s.pid, nullptr, 0);
      for (Result& f : qtFloors()) all.push_back(std::move(f));
      for (const Result& r : all) {
        std::printf("%s: %.1f frames/s, client %.0f ms, X server %.0f ms, %.3f ms per frame, start-up %.0f ms\n",
                    r.name.c_str(), r.fps(), r.clientMs, r.serverMs, r.perFrame(), median(r.startups));
      }
      return 0;
    }
    Server s = startXvfb(3840, 768, log("xvfb-3840x768"));
    Observer x(s.display);
    const std::vector<ArrowRun> runs = runArrows(x, s.pid, s.display, repetitions);
    const auto [alone, under] = floorUnderArrows(x, s.pid, s.display);
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    for (const ArrowRun& r : runs) {
      for (const Bucket& bucket : kBuckets) {
        const PerTick p = perTick(r, bucket);
        std::printf("%-20s %4zu ticks, client %4.0f, X server %5.0f µs/tick\n", bucket.label, p.n, p.clientUs,
                    p.serverUs);
      }
      std::printf("gallop-only X server ratio, 100 arrows to none: %.2f\n",
                  perTick(r, kBuckets[4]).serverUs / perTick(r, kBuckets[0]).serverUs);
    }
    std::printf("floor: X server %.0f µs/frame alone, %.0f under 100 arrows: ratio %.2f\n", serverUsPerFrame(alone),
                serverUsPerFrame(under), serverUsPerFrame(under) / serverUsPerFrame(alone));
    return 0;
  }

  // The X server's CPU while only our pointer moves, over the same time: taken off oneko's.
  double pointerAlone(Observer& x, pid_t server) {
    const double server0 = cpuMs(server);
    const auto start = Clock::now();
    const double w = x.width(), h = x.height();
    x.waitUntil([] { return false; }, std::chrono::seconds(seconds),
                [&] {
                  const double t = msSince(start) / 1000.0;
                  x.warp(static_cast<int>(w / 2 + w * 0.4 * std::sin(t * 0.9)),
                         static_cast<int>(h / 2 + h * 0.35 * std::sin(t * 1.8)));
                });
    return cpuMs(server) - server0;
  }

  // Any other program: started, its first window waited for, then measured.
  Result runOther(Observer& x, pid_t server, const std::string& display, const std::string& name,
                  const std::vector<std::string>& argv, bool movePointer, bool onRoot = false, int startups = 1,
                  Together* together = nullptr) {
    x.watchRoot(onRoot);
    Result r;
    r.name = name;
    r.screen = std::to_string(x.width()) + "x" + std::to_string(x.height());
    for (int i = 1; i < startups; ++i) {
      Child c = spawn(argv, display, runtime, log(name));
      r.startups.push_back(firstMap(x, c, onRoot));
      endProgram(x, c);
    }
    Child c = spawn(argv, display, runtime, log(name));
    r.startups.push_back(firstMap(x, c, onRoot));
    // The first frames settle before the window opens.
    Frames frames;
    x.onChange = [&](Clock::time_point at) { frames.on(at); };
    if (together) together->arrive(x);
    const double client0 = cpuMs(c.pid), server0 = cpuMs(server);
    const auto start = Clock::now();
    frames.counting = true;
    const double w = x.width(), h = x.height();
    x.waitUntil([] { return false; }, std::chrono::seconds(seconds),
                [&] {
                  if (!movePointer) return;
                  // A slow figure of eight over the screen, for the cat to chase.
                  const double t = msSince(start) / 1000.0;
                  x.warp(static_cast<int>(w / 2 + w * 0.4 * std::sin(t * 0.9)),
                         static_cast<int>(h / 2 + h * 0.35 * std::sin(t * 1.8)));
                });
    r.seconds = msSince(start) / 1000.0;
    r.clientMs = cpuMs(c.pid) - client0;
    r.serverMs = cpuMs(server) - server0;
    r.rssMb = statusKb(c.pid, "VmHWM") / 1024.0;
    r.frames = frames.count;
    x.onChange = nullptr;
    endProgram(x, c);
    x.watchRoot(false);
    return r;
  }
};

std::string fmt(double v, int digits = 2) {
  if (std::isnan(v)) return "–";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

// The methodology's paragraphs are wrapped for reading; the table has each on one line.
std::string unwrapped(std::string_view text) {
  std::string out(text);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\n') continue;
    if (i + 1 < out.size() && out[i + 1] == '\n') {
      ++i;  // a paragraph ends
    } else {
      out[i] = ' ';
    }
  }
  return out;
}

// Each {name} of the text replaced by its value; a name without one ends the bench.
std::string filledIn(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t open; (open = text.find('{', from)) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) fail("methodology.md: a { without its }");
    const auto value = values.find(text.substr(open + 1, close - open - 1));
    if (value == values.end()) fail("methodology.md: nothing to put for " + text.substr(open, close - open + 1));
    out += text.substr(from, open - from) + value->second;
    from = close + 1;
  }
  return out + text.substr(from);
}

}  // namespace

int main(int argc, char** argv) {
  Bench b;
  bool failOnMiss = false;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--fail-on-miss") {
      failOnMiss = true;
      continue;
    }
    if (k == "--raw-damage") {
      rawDamage = true;
      continue;
    }
    if (i + 1 >= argc) fail("option " + k + " wants a value");
    const std::string v = argv[++i];
    if (k == "--kakemato")
      b.kakemato = v;
    else if (k == "--bare")
      b.bare = v;
    else if (k == "--floor")
      b.floor = v;
    else if (k == "--oneko")
      b.oneko = v;
    else if (k == "--xpenguins")
      b.xpenguins = v;
    else if (k == "--out")
      b.out = v;
    else if (k == "--seconds")
      b.seconds = std::atoi(v.c_str());
    else if (k == "--idle-seconds")
      b.idleSeconds = std::max(0, std::atoi(v.c_str()));
    else if (k == "--repetitions")
      b.repetitions = std::max(1, std::atoi(v.c_str()));
    else if (k == "--only" && (v == "gallop" || v == "arrows"))
      b.only = v;
    else
      fail("unknown option " + k);
  }
  if (b.kakemato.empty() || b.bare.empty() || b.floor.empty() || b.out.empty()) {
    std::fprintf(stderr,
                 "usage: kakemato-deskbench --kakemato PATH --bare PATH --floor PATH --out DIR [--oneko PATH]"
                 " [--xpenguins PATH] [--seconds N] [--repetitions N] [--idle-seconds N] [--only gallop|arrows]"
                 " [--raw-damage] [--fail-on-miss]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  mkdir(b.out.c_str(), 0755);
  char runtime[] = "/tmp/kakemato-deskbench-XXXXXX";
  if (!mkdtemp(runtime)) fail("mkdtemp failed");
  b.runtime = runtime;

  if (!b.only.empty()) return b.runOnly();

  std::vector<Result> results;
  Result big;
  Bench::Idle idle;
  double pointerServerMs = 0, onekoServerRawMs = 0;
  {
    Server s = startXvfb(1024, 768, b.log("xvfb-1024x768"));
    Observer x(s.display);
    Result kakemato;
    std::vector<Result> floors;
    {
      // The runs that a target compares, over the same 20 s.
      Server wide = startXvfb(3840, 2160, b.log("xvfb-3840x2160"));
      floors = b.floorsAlongside({{"floor", {b.floor}}}, 2, [&](Together& together) {
        std::thread wideRun([&] {
          Observer xWide(wide.display);
          big = b.runKakemato(xWide, wide.pid, wide.display, "3840x2160", b.startupRuns, &together);
        });
        // Its start-ups are taken in turn with the bare Qt window's, below.
        kakemato = b.runKakemato(x, s.pid, s.display, "1024x768", 1, &together);
        wideRun.join();
      });
      kill(wide.pid, SIGTERM);
      waitpid(wide.pid, nullptr, 0);
    }
    for (Result& f : b.qtFloors()) floors.push_back(std::move(f));
    pointerServerMs = b.pointerAlone(x, s.pid);
    Result oneko = b.runOther(x, s.pid, s.display, "oneko", {b.oneko}, true);
    onekoServerRawMs = oneko.serverMs;
    oneko.serverMs = std::max(0.0, oneko.serverMs - pointerServerMs);
    Result penguins = b.runOther(x, s.pid, s.display, "xpenguins", {b.xpenguins}, false, true);
    Result bare = b.runOther(x, s.pid, s.display, "bare Qt window", {b.bare}, false);
    b.startupsInTurn(x, s.display, kakemato, bare);
    idle = b.idleAtOpening(x, s.pid, s.display, b.idleSeconds);
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    for (Result* r : {&kakemato, &oneko, &penguins, &bare}) results.push_back(std::move(*r));
    for (Result& f : floors) results.push_back(std::move(f));
  }
  std::vector<ArrowRun> arrowRuns;
  int arrowScreenWidth = 0;
  std::pair<Result, Result> floorsWide;
  {
    Server s = startXvfb(3840, 768, b.log("xvfb-3840x768"));
    Observer x(s.display);
    arrowRuns = b.runArrows(x, s.pid, s.display, b.repetitions);
    arrowScreenWidth = x.width();
    floorsWide = b.floorUnderArrows(x, s.pid, s.display);
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
  rmdir(runtime);

  const Result& k = results[0];
  const Result& oneko = results[1];
  const Result& bare = results[3];
  const Result& floor = results[4];
  const Result& floorBeside = results[5];
  const Result& floorTargets = results[6];
  const Result& floorQt = results[7];
  const Stats tick = stats(k.intervals);
  const double startK = median(k.startups), startBare = median(bare.startups);

  char date[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::ostringstream md;
  md << "Desktop comparison, " << date << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " cores (" << cpuModel()
     << "), Xvfb without a window manager, " << b.seconds << " s each.\n\n";
  md << "| program | screen | frames/s | client CPU (ms) | X server CPU (ms) | CPU per frame (ms) | peak RSS (MB) |"
        " start-up (ms) |\n";
  md << "|---|---|---:|---:|---:|---:|---:|---:|\n";
  std::vector<Result> all = results;
  all.push_back(big);
  for (const Result& r : all) {
    md << "| " << r.name << " | " << r.screen << " | " << fmt(r.fps(), 1) << " | " << fmt(r.clientMs, 0) << " | "
       << fmt(r.serverMs, 0) << " | " << fmt(r.perFrame(), 3) << " | " << fmt(r.rssMb, 1) << " | "
       << (r.name == "Kakemato" || r.name == "bare Qt window" ? fmt(median(r.startups), 0) : "–") << " |\n";
  }
  md << "\n| Kakemato tick (X server's ShapeNotify times) | screen | intervals | mean (ms) | sd (ms) | max (ms) |"
        " runs | boxes answered | horse window re-made | first window mapped (ms) |\n";
  md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const Result* r : std::vector<const Result*>{&k, &big}) {
    const Stats s = stats(r->intervals);
    md << "| | " << r->screen << " | " << s.n << " | " << fmt(s.mean, 2) << " | " << fmt(s.sd, 2) << " | "
       << fmt(s.max, 0) << " | " << r->runs << " | " << r->boxes << " | " << r->recreated << " | "
       << fmt(median(r->firstMaps), 0) << " |\n";
  }

  // The 100-arrow run: each row's figure per tick, as the range over the repetitions.
  const auto range = [&](const std::function<double(const ArrowRun&)>& of, int digits) {
    double lo = INFINITY, hi = -INFINITY;
    for (const ArrowRun& r : arrowRuns) {
      const double v = of(r);
      if (std::isnan(v)) return std::string("–");
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return lo == hi ? fmt(lo, digits) : fmt(lo, digits) + "-" + fmt(hi, digits);
  };
  md << "\n| 100-arrow run, 3840x768: arrows on screen | ticks | client µs/tick | X server µs/tick |"
        " client + server µs/tick |\n";
  md << "|---|---:|---:|---:|---:|\n";
  for (const Bucket& bucket : kBuckets) {
    std::string ticks;
    for (const ArrowRun& r : arrowRuns) ticks += (ticks.empty() ? "" : ", ") + std::to_string(perTick(r, bucket).n);
    md << "| " << bucket.label << " | " << ticks << " | "
       << range([&](const ArrowRun& r) { return perTick(r, bucket).clientUs; }, 0) << " | "
       << range([&](const ArrowRun& r) { return perTick(r, bucket).serverUs; }, 0) << " | "
       << range([&](const ArrowRun& r) { return perTick(r, bucket).totalUs(); }, 0) << " |\n";
  }
  for (const Result* f : {&floorsWide.first, &floorsWide.second}) {
    const double frames = static_cast<double>(f->frames);
    md << "| " << (f == &floorsWide.first ? "floor: 0, gallop only" : "floor: 100, gallop only") << " | " << f->frames
       << " | " << fmt(f->clientMs * 1000 / frames, 0) << " | " << fmt(serverUsPerFrame(*f), 0) << " | "
       << fmt((f->clientMs + f->serverMs) * 1000 / frames, 0) << " |\n";
  }
  const double floorGrowth = serverUsPerFrame(floorsWide.second) / serverUsPerFrame(floorsWide.first);
  std::string landed;
  for (const ArrowRun& r : arrowRuns) {
    landed += (landed.empty() ? "" : "; ") + std::to_string(r.presses) + " presses, " + std::to_string(r.shotStarts) +
              " shot lines, " + std::to_string(r.arrows) + " arrows, " + std::to_string(r.ticks.size()) +
              " of the run's " + std::to_string(arrowScreenWidth / 3) + " ticks";
  }

  struct Target {
    std::string what, figure;
    bool met;
  };
  const double cpuRatio = big.perFrame() / k.perFrame();
  const double rssRatio = big.rssMb / k.rssMb;
  // A ratio of two rows of the 100-arrow run, one figure per repetition; met when every one is within.
  std::vector<double> shotGrowth, gallopGrowth, gallopGrowthBoth;
  for (const ArrowRun& r : arrowRuns) {
    const PerTick few = perTick(r, kBuckets[1]), many = perTick(r, kBuckets[3]);
    const PerTick none = perTick(r, kBuckets[0]), full = perTick(r, kBuckets[4]);
    shotGrowth.push_back(many.serverUs / few.serverUs);
    gallopGrowth.push_back(full.serverUs / none.serverUs);
    gallopGrowthBoth.push_back(full.totalUs() / none.totalUs());
  }
  const auto listed = [](const std::vector<double>& v) {
    std::string out;
    for (double r : v) out += (out.empty() ? "" : ", ") + fmt(r, 2);
    return out;
  };
  const auto within = [](const std::vector<double>& v, double limit) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [&](double r) { return r <= limit; });
  };
  // Half of oneko's, unless that is below the floor of the same gallop: then the floor and a quarter.
  const double halfOneko = 0.5 * oneko.perFrame();
  const double perFrameTarget = halfOneko < floor.perFrame() ? 1.25 * floor.perFrame() : halfOneko;
  std::string atTimes;
  for (int at : idle.at) atTimes += (atTimes.empty() ? " (in second " : ", ") + std::to_string(at);
  if (!atTimes.empty()) atTimes += ")";
  const std::vector<Target> targets = {
      {"CPU per frame, client + server, at most oneko's",
       fmt(k.perFrame(), 3) + " ms against " + fmt(oneko.perFrame(), 3) + " ms", k.perFrame() <= oneko.perFrame()},
      {"CPU per frame, client + server, at most half of oneko's, or the floor x 1.25 when half is below the floor",
       fmt(k.perFrame(), 3) + " ms against " + fmt(perFrameTarget, 3) + " ms (" +
           (perFrameTarget == halfOneko ? "half of oneko's" : "the floor x 1.25") + "); ratio to oneko " +
           fmt(k.perFrame() / oneko.perFrame(), 2) + ", to the floor (" + fmt(floor.perFrame(), 3) + " ms) " +
           fmt(k.perFrame() / floor.perFrame(), 2) + "; measured together, the floor in Qt under the targets " +
           fmt(floorQt.perFrame() / floorBeside.perFrame(), 2) + " x the floor, under the targets alone " +
           fmt(floorTargets.perFrame() / floorBeside.perFrame(), 2) + " x",
       k.perFrame() <= perFrameTarget},
      {"100 arrows: X server CPU per shooting tick at 90-100 arrows at most 1.5 x at 0-10",
       "ratio " + listed(shotGrowth), within(shotGrowth, 1.5)},
      {"100 arrows: X server CPU per gallop-only tick with 100 arrows within 10 % of none",
       "ratio " + listed(gallopGrowth) + " (client + server " + listed(gallopGrowthBoth) + "); the floor's " +
           fmt(floorGrowth, 2),
       within(gallopGrowth, 1.10)},
      {"tick mean within 0.3 % of 60 ms", fmt(tick.mean, 2) + " ms (" + fmt((tick.mean / 60.0 - 1) * 100, 2) + " %)",
       tick.n > 0 && std::fabs(tick.mean / 60.0 - 1) <= 0.003},
      {"tick standard deviation at most 1 ms", fmt(tick.sd, 2) + " ms", tick.n > 0 && tick.sd <= 1.0},
      {"no tick interval above 70 ms", fmt(tick.max, 0) + " ms", tick.n > 0 && tick.max <= 70.0},
      {"3840 x 2160 against 1024 x 768: CPU per frame within 10 %", "ratio " + fmt(cpuRatio, 3),
       std::fabs(cpuRatio - 1) <= 0.10},
      {"3840 x 2160 against 1024 x 768: RSS within 10 %", "ratio " + fmt(rssRatio, 3), std::fabs(rssRatio - 1) <= 0.10},
      {"RSS at most the bare Qt window's + 10 MB", fmt(k.rssMb, 1) + " MB against " + fmt(bare.rssMb + 10, 1) + " MB",
       k.rssMb <= bare.rssMb + 10},
      {"idle at the opening: no wake-up (its threads' context switches) over " + std::to_string(idle.seconds) + " s",
       idle.seconds > 0
           ? std::to_string(idle.wakeups) + " wake-ups" + atTimes + ", X server CPU " + fmt(idle.serverMs, 1) + " ms"
           : std::string("not measured"),
       idle.seconds > 0 && idle.wakeups == 0},
      {"start-up at most 1.5 x the bare Qt window's first map",
       fmt(startK, 0) + " ms against " + fmt(1.5 * startBare, 0) + " ms", startK <= 1.5 * startBare},
  };
  md << "\n| target | figure | |\n|---|---|---|\n";
  for (const Target& t : targets)
    md << "| " << t.what << " | " << t.figure << " | " << (t.met ? "PASS" : "FAIL") << " |\n";
  const std::map<std::string, std::string> values{
      {"frame_gap_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kFrameGap).count())},
      {"damage", rawDamage ? "an event for every rectangle drawn"
                           : "as a compositing manager takes it, one event when drawing begins, the damage emptied "
                             "again at once"},
      {"seconds", std::to_string(b.seconds)},
      {"pointer_server_ms", fmt(pointerServerMs, 0)},
      {"oneko_server_raw_ms", fmt(onekoServerRawMs, 0)},
      {"startup_runs", std::to_string(b.startupRuns)},
      {"arrow_runs", std::to_string(arrowRuns.size())},
      {"warmup_ticks", std::to_string(kWarmupTicks)},
      {"gallop_ticks", std::to_string(kGallopTicks)},
      {"settle_ticks", std::to_string(kSettleTicks)},
      {"per_run", landed},
      {"opening_rss_mb", fmt(b.arrowsOpeningRssMb, 1)},
      {"rss_mb", fmt(b.arrowsRssMb, 1)},
  };
  std::istringstream paragraphs(filledIn(unwrapped(deskbench::kMethodology), values));
  for (std::string p; std::getline(paragraphs, p);) {
    if (!p.empty()) md << "\n" << p << "\n";
  }

  const std::string table = md.str();
  std::printf("%s", table.c_str());
  std::ofstream(b.out + "/table.md") << table;
  {
    std::ofstream tsv(b.out + "/summary.tsv");
    tsv << "program\tclient_ms_per_frame\tserver_ms_per_frame\n";
    for (const Result& r : all) {
      if (r.fps() < 1) continue;  // the bare window draws nothing: no frames to share its CPU
      const double f = static_cast<double>(r.frames);
      const std::string label = r.name + (r.screen == "3840x2160" ? " 4K" : "");
      tsv << label << "\t" << r.clientMs / f << "\t" << r.serverMs / f << "\n";
    }
  }
  for (const Result* r : std::vector<const Result*>{&k, &big}) {
    std::ofstream f(b.out + "/intervals-" + r->screen + ".txt");
    for (double v : r->intervals) f << v << "\n";
  }
  {
    // The rows of the 100-arrow run, the mean over the repetitions, for the picture.
    std::ofstream tsv(b.out + "/arrows.tsv");
    tsv << "arrows\tclient_us_per_tick\tserver_us_per_tick\n";
    for (const Bucket& bucket : kBuckets) {
      double client = 0, srv = 0;
      for (const ArrowRun& r : arrowRuns) {
        client += perTick(r, bucket).clientUs;
        srv += perTick(r, bucket).serverUs;
      }
      const auto runs = static_cast<double>(arrowRuns.size());
      tsv << bucket.label << "\t" << client / runs << "\t" << srv / runs << "\n";
    }
    for (const Result* f : {&floorsWide.first, &floorsWide.second}) {
      tsv << (f == &floorsWide.first ? "floor, 0" : "floor, 100") << "\t"
          << f->clientMs * 1000 / static_cast<double>(f->frames) << "\t" << serverUsPerFrame(*f) << "\n";
    }
    // Every tick of every run, for a closer look.
    std::ofstream ticks(b.out + "/arrow-ticks.tsv");
    ticks << "run\ttick\tserver_ms\tphase\tarrows\tclient_us\tserver_us\n";
    for (std::size_t i = 0; i < arrowRuns.size(); ++i) {
      for (std::size_t t = 0; t < arrowRuns[i].ticks.size(); ++t) {
        const Tick& one = arrowRuns[i].ticks[t];
        ticks << i + 1 << "\t" << t + 1 << "\t" << one.serverTime << "\t" << static_cast<int>(one.phase) << "\t"
              << one.arrows << "\t" << one.clientUs << "\t" << one.serverUs << "\n";
      }
    }
  }
  const bool allMet = std::all_of(targets.begin(), targets.end(), [](const Target& t) { return t.met; });
  return failOnMiss && !allMet ? 3 : 0;
}
