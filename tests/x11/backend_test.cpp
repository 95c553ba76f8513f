// The real back end on a real X server: the harness's shaped canvas, presses
// on it and through it, its timer, menu, message boxes and dialog, read back
// through X and through what the harness and its probe say.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <xcb/shape.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

constexpr std::uint32_t kFormColour = 0x2040a0;
constexpr std::uint32_t kChildColour = 0xff0000;
constexpr std::uint32_t kBelowColour = 0x00c000;
constexpr std::uint32_t kReturn = 0xff0d, kEscape = 0xff1b, kSpace = 0x20;

// The harness's two rectangles, moved right by offset.
std::vector<Rect> harnessShape(int offset) {
  return normalised({{100 + offset, 100, 200, 100}, {150 + offset, 250, 250, 50}});
}
// A point inside the shape and outside the child; one between the two
// rectangles, inside their bounding box; one outside it all.
constexpr int kInX = 250, kInY = 150;
constexpr int kGapX = 200, kGapY = 225;
constexpr int kFarX = 600, kFarY = 500;

template <class T>
bool contains(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
bool contains(const std::vector<std::string>& list, const char* item) { return contains(list, std::string(item)); }

struct Item {
  std::string kind;
  bool checked;
  Rect at;
  std::string text;
};

struct Button {
  std::string text;
  bool isDefault;
  Rect at;  // in its window
};

Rect centreOf(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2, 0, 0}; }

class RealBackend : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() && harness) {
      std::string said;
      for (const auto& l : harness->seen()) said += "  " + l + "\n";
      ADD_FAILURE() << "the harness said:\n" << said;
    }
  }

  void start(const std::vector<std::string>& environment = {}) {
    harness = std::make_unique<Program>(std::vector<std::string>{KAKEMATO_X11_HARNESS}, environment);
    ASSERT_TRUE(harness->waitLine("ready"));
    canvas = x.findWindow(static_cast<std::uint32_t>(harness->pid()), "Harness");
    ASSERT_NE(canvas, 0u);
    ASSERT_TRUE(waitFor([&] { return x.viewable(canvas); }));
  }

  // A window of the test's own under the harness, covering the screen.
  void putWindowBelow() {
    below = x.createWindow({0, 0, x.width(), x.height()}, kBelowColour, "below");
    ASSERT_TRUE(waitFor([&] { return x.viewable(below); }));
  }

  bool nextPressOnBelow(int rootX, int rootY) {
    auto event =
        x.waitEvent([&](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_BUTTON_PRESS; });
    if (!event) return false;
    const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
    return press->event == below && press->root_x == rootX && press->root_y == rootY;
  }

  std::vector<Item> readMenu() {
    std::vector<Item> items;
    if (!harness->waitLine("menu\t")) return items;
    while (auto l = harness->line()) {
      const auto f = fields(*l);
      if (f.empty() || f[0] == "end") break;
      if (f[0] != "item" || f.size() < 8) continue;
      items.push_back({f[1],
                       f[2] == "1",
                       {std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7])},
                       f.size() > 8 ? f[8] : ""});
    }
    return items;
  }

  std::vector<Item> openMenu() {
    x.press(scale * kInX, scale * kInY, 3);
    return readMenu();
  }

  void pick(const std::vector<Item>& items, const std::string& text) {
    auto found = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.text == text; });
    ASSERT_NE(found, items.end()) << text;
    const Rect c = centreOf(found->at);
    x.press(c.x, c.y);
  }

  // Runs a menu command through the real menus: "More", "Ask" opens the submenu first.
  void command(const std::vector<std::string>& path) {
    std::vector<Item> items = openMenu();
    for (std::size_t i = 0; i < path.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(pick(items, path[i]));
      if (i + 1 < path.size()) items = readMenu();
    }
  }

  // What the probe says of the next window of that kind ("msgbox" or "window").
  std::vector<std::string> readWindow(const std::string& kind, std::vector<Button>& buttons,
                                      std::vector<std::vector<std::string>>* labels = nullptr) {
    auto head = harness->waitLine(kind + "\t");
    if (!head) return {};
    while (auto l = harness->line()) {
      const auto f = fields(*l);
      if (f.empty() || f[0] == "end") break;
      if (f[0] == "button" && f.size() == 7) {
        buttons.push_back({f[1], f[2] == "1", {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])}});
      }
      if (f[0] == "label" && labels) labels->push_back(f);
    }
    return fields(*head);
  }

  void pressButton(xcb_window_t window, const std::vector<Button>& buttons, const std::string& text) {
    auto found = std::find_if(buttons.begin(), buttons.end(), [&](const Button& b) { return b.text == text; });
    ASSERT_NE(found, buttons.end()) << text;
    const Rect at = x.geometry(window);
    const Rect c = centreOf(found->at);
    x.press(at.x + c.x, at.y + c.y);
  }

  // The program still runs and takes presses.
  void expectAlive() {
    x.press(scale * kInX, scale * kInY);
    EXPECT_TRUE(harness->waitLine("form-press\t1")) << "the harness no longer takes presses";
  }

  // How many left presses the harness's form has taken so far; pointer
  // events keep their order, so a press let through earlier is counted.
  int leftPresses() const {
    return static_cast<int>(std::count_if(harness->seen().begin(), harness->seen().end(),
                                          [](const std::string& l) { return l.rfind("form-press\t1\t", 0) == 0; }));
  }

  void saveShot(const std::string& name) {
    if (const char* dir = std::getenv("KAKEMATO_X11_SHOTS")) writePng(x.grabScreen(), std::string(dir) + "/" + name);
  }

  Display x;
  std::unique_ptr<Program> harness;
  xcb_window_t canvas = 0;
  xcb_window_t below = 0;
  int scale = 1;  // device pixels per pixel of the harness
};

TEST_F(RealBackend, CanvasIsMappedAboveWithoutTaskbarEntryOnEveryDesktop) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  const auto state = x.atoms(canvas, "_NET_WM_STATE");
  for (const char* s : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_TRUE(contains(state, s)) << s;
  }
  EXPECT_EQ(x.cardinals(canvas, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{0xFFFFFFFFu});
  // A window mapped later still lies below it.
  EXPECT_TRUE(waitFor([&] { return x.stackingIndex(canvas) > x.stackingIndex(below); }));
  // Neither showing it nor pressing on it takes the focus, and the window manager may not give it.
  x.press(kInX, kInY);
  ASSERT_TRUE(harness->waitLine("form-press\t1"));
  EXPECT_NE(x.activeWindow(), canvas);
  const xcb_window_t focus = x.inputFocus();
  EXPECT_TRUE(focus != canvas && !contains(x.children(canvas), focus));
  EXPECT_FALSE(contains(x.atoms(canvas, "WM_PROTOCOLS"), "WM_TAKE_FOCUS"));
}

TEST_F(RealBackend, BoundingAndInputShapesAreExactlyTheRegion) {
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(canvas) == harnessShape(0); })) << toString(x.boundingShape(canvas));
  EXPECT_EQ(x.inputShape(canvas), harnessShape(0)) << toString(x.inputShape(canvas));
  // The canvas window spans the canvas, over the rows that show rounded out to a grid of 32, and holds its
  // pixels itself: a window inside it would cost the server its clip at every change of the shape.
  EXPECT_EQ(x.geometry(canvas), (Rect{0, 96, 1024, 224}));
  EXPECT_TRUE(x.children(canvas).empty());
}

TEST_F(RealBackend, ShownPixelsAreTheFormAndItsChildWithinTheShape) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  ASSERT_TRUE(waitFor([&] { return x.pixel(kInX, kInY) == kFormColour; })) << std::hex << x.pixel(kInX, kInY);
  saveShot("harness.png");
  const Image screen = x.grabScreen();
  struct Case {
    int x, y;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {100, 100, kFormColour},  {299, 199, kFormColour},  {150, 250, kFormColour},      {399, 299, kFormColour},
      {120, 120, kChildColour}, {179, 159, kChildColour}, {119, 120, kFormColour},      {180, 159, kFormColour},
      {99, 100, kBelowColour},  {300, 150, kBelowColour}, {kGapX, kGapY, kBelowColour}, {149, 260, kBelowColour},
  };
  for (const Case& c : cases) EXPECT_EQ(screen.at(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(RealBackend, PressesOutsideTheShapeReachTheWindowBelow) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  // Inside the shape the harness takes it and the window below sees nothing:
  // the next press it sees is the one in the gap.
  x.press(kInX, kInY);
  ASSERT_TRUE(harness->waitLine("form-press\t1\t0\t3750\t2250"));
  x.press(kGapX, kGapY);
  EXPECT_TRUE(nextPressOnBelow(kGapX, kGapY));
  x.press(kFarX, kFarY);
  EXPECT_TRUE(nextPressOnBelow(kFarX, kFarY));
}

// Where a compositor draws the windows, a change of a canvas's input shape would cost it a redraw of
// the whole canvas: the canvas takes no presses, and an input-only window of the game's, just above it,
// has its input shape and takes them. It stays just above when another window comes between.
TEST_F(RealBackend, WhereACompositorDrawsAnInputOnlyWindowTakesThePresses) {
  if (x.offersAlpha()) x.redirectAll();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  const xcb_window_t presses = x.pressWindow(canvas);
  if (!x.offersAlpha()) {
    // The X server draws the windows: the canvas's own shapes show it and take its presses.
    EXPECT_EQ(presses, canvas);
    return;
  }
  ASSERT_NE(presses, canvas);
  EXPECT_TRUE(waitFor([&] { return x.inputShape(presses) == harnessShape(0); })) << toString(x.inputShape(presses));
  EXPECT_TRUE(x.inputShape(canvas).empty()) << toString(x.inputShape(canvas));
  EXPECT_EQ(x.boundingShape(canvas), std::vector<Rect>{x.geometry(canvas)});
  EXPECT_EQ(x.geometry(presses), x.geometry(canvas));
  const auto justAbove = [&] { return x.stackingIndex(presses) == x.stackingIndex(canvas) + 1; };
  EXPECT_TRUE(waitFor(justAbove));
  x.press(kInX, kInY);
  ASSERT_TRUE(harness->waitLine("form-press\t1\t0\t3750\t2250"));
  x.press(130, 125, 3);
  EXPECT_EQ(harness->waitLine("child-press"), "child-press\t2\t0\t150\t75");
  x.press(kGapX, kGapY);
  EXPECT_TRUE(nextPressOnBelow(kGapX, kGapY));
  // A window that no window manager stacks, put between the canvas and its press window.
  const xcb_window_t between = x.createWindow({0, 0, 10, 10}, kBelowColour, "between", [&](xcb_window_t w) {
    const std::uint32_t unmanaged = 1;
    xcb_change_window_attributes(x.connection(), w, XCB_CW_OVERRIDE_REDIRECT, &unmanaged);
  });
  ASSERT_TRUE(waitFor([&] { return x.viewable(between); }));
  const std::uint32_t above[] = {canvas, XCB_STACK_MODE_ABOVE};
  xcb_configure_window(x.connection(), between, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, above);
  x.sync();
  EXPECT_TRUE(waitFor(justAbove));
  EXPECT_GT(x.stackingIndex(between), x.stackingIndex(presses));
  x.press(kInX, kInY);
  EXPECT_TRUE(harness->waitLine("form-press\t1\t0\t3750\t2250"));
  x.destroyWindow(between);
}

TEST_F(RealBackend, PressOnTheChildReachesTheChild) {
  ASSERT_NO_FATAL_FAILURE(start());
  // At (130, 125) of the screen: 10, 5 pixels into the child, in twips of it.
  x.press(130, 125);
  EXPECT_EQ(harness->waitLine("child-press"), "child-press\t1\t0\t150\t75");
  EXPECT_EQ(harness->line(), "child-click");
  // A right press goes to the child as well, without a click.
  x.press(130, 125, 3);
  EXPECT_EQ(harness->waitLine("child-press"), "child-press\t2\t0\t150\t75");
  x.press(kInX, kInY);
  EXPECT_EQ(harness->line(), "form-press\t1\t0\t3750\t2250");
}

TEST_F(RealBackend, EachPressOfADoubleClickIsOnePress) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Quick enough for Qt to take the second for a double click.
  x.press(kInX, kInY);
  ASSERT_TRUE(harness->waitLine("form-press\t1"));
  x.press(kInX, kInY);
  ASSERT_TRUE(harness->waitLine("form-press\t1"));
  x.press(130, 125);  // the child: says when all before has been heard
  ASSERT_TRUE(harness->waitLine("child-press"));
  EXPECT_EQ(leftPresses(), 2);
}

struct TickCase {
  const char* name;
  const char* command;  // the menu command that starts it, or nullptr for the child
};
void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

class Ticks : public RealBackend, public ::testing::WithParamInterface<TickCase> {};

TEST_P(Ticks, Every60MsEachMovingTheShape3Px) {
  ASSERT_NO_FATAL_FAILURE(start());
  x.selectShapeEvents(canvas);
  if (GetParam().command) {
    ASSERT_NO_FATAL_FAILURE(command({GetParam().command}));
    ASSERT_TRUE(harness->waitLine("menu-returned"));
  } else {
    x.press(170, 140);  // the child
    ASSERT_TRUE(harness->waitLine("child-click"));
  }
  // Enough ticks that a drift shows through the delays of a busy machine.
  std::vector<std::uint32_t> times;
  while (times.size() < 21) {
    // The input shape, copied from the bounding one once a frame, whatever requests the latter took.
    auto event = x.waitEvent([&](const xcb_generic_event_t& e) {
      const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
      return (e.response_type & 0x7f) == x.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_INPUT;
    });
    ASSERT_TRUE(event) << "no shape change after " << times.size();
    times.push_back(reinterpret_cast<const xcb_shape_notify_event_t*>(event.get())->server_time);
  }
  x.press(170, 140);  // stops it
  std::string lastTick;
  while (auto l = harness->line()) {
    if (l->rfind("tick\t", 0) == 0) lastTick = *l;
    if (*l == "child-click") break;
  }
  ASSERT_FALSE(lastTick.empty());
  const int offset = std::stoi(fields(lastTick)[2]);
  EXPECT_EQ(offset, 3 * std::stoi(fields(lastTick)[1]));
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(canvas) == harnessShape(offset); }))
      << toString(x.boundingShape(canvas)) << " after " << lastTick;
  EXPECT_EQ(x.inputShape(canvas), harnessShape(offset));
  EXPECT_EQ(beatFault(times, 60), "");
}

INSTANTIATE_TEST_SUITE_P(Timers, Ticks,
                         ::testing::Values(TickCase{"Running", nullptr},
                                           // Its handler's time does not count: the beat is that of the headless clock.
                                           TickCase{"RestartedInItsOwnSlowTick", "Slow restarting timer"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A window manager of the test's own, on a connection and a thread of its own: it maps each
// window that asks and moves each that asks, but while it holds the moves, which then wait
// until it lets them go. It names itself on the root as window managers do.
class StandInManager {
 public:
  StandInManager() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &redirect));
    ok_ = error == nullptr;
    if (error) error_ = error->error_code;
    std::free(error);
    check_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, check_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t supporting = atom("_NET_SUPPORTING_WM_CHECK"), utf8 = atom("UTF8_STRING");
    const std::string name = "Stand-in";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, check_, atom("_NET_WM_NAME"), utf8, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    for (const xcb_window_t w : {check_, root_}) {
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, supporting, XCB_ATOM_WINDOW, 32, 1, &check_);
    }
    xcb_flush(c_);
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInManager() {
    stop_ = true;
    // Wakes the thread with an event of its own.
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = check_;
    wake.type = XCB_ATOM_NOTICE;
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    xcb_send_event(other, 0, check_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(other);
    thread_.join();
    xcb_disconnect(other);
    letGo();
    xcb_delete_property(c_, root_, atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_destroy_window(c_, check_);
    xcb_disconnect(c_);
  }
  StandInManager(const StandInManager&) = delete;
  StandInManager& operator=(const StandInManager&) = delete;

  bool ok() const { return ok_; }
  int error() const { return error_; }
  void hold() {
    const std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // The first move of window asked since the moves were held (a restack alone is none), waited for a few seconds.
  std::optional<xcb_configure_request_event_t> held(xcb_window_t window) {
    std::unique_lock lock(mutex_);
    std::optional<xcb_configure_request_event_t> found;
    changed_.wait_for(lock, 5s, [&] {
      for (const auto& r : held_) {
        if (r.window == window && (r.value_mask & XCB_CONFIG_WINDOW_X) && !found) found = r;
      }
      return found.has_value();
    });
    return found;
  }
  // The held moves are made, and the next go through at once.
  void letGo() {
    std::vector<xcb_configure_request_event_t> held;
    {
      const std::lock_guard lock(mutex_);
      holding_ = false;
      held.swap(held_);
    }
    for (const auto& r : held) grant(r);
    xcb_flush(c_);
  }

 private:
  xcb_atom_t atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
  }

  void serve() {
    while (!stop_) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e(xcb_wait_for_event(c_), &std::free);
      if (!e) return;
      const int type = e->response_type & 0x7f;
      if (type == XCB_MAP_REQUEST) {
        xcb_map_window(c_, reinterpret_cast<const xcb_map_request_event_t*>(e.get())->window);
      } else if (type == XCB_CONFIGURE_REQUEST) {
        const auto& r = *reinterpret_cast<const xcb_configure_request_event_t*>(e.get());
        std::unique_lock lock(mutex_);
        if (holding_) {
          held_.push_back(r);
          lock.unlock();
          changed_.notify_all();
        } else {
          lock.unlock();
          grant(r);
        }
      }
      xcb_flush(c_);
    }
  }

  void grant(const xcb_configure_request_event_t& r) {
    std::vector<std::uint32_t> values;
    const std::uint16_t mask = r.value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values.push_back(static_cast<std::uint32_t>(r.x));
    if (mask & XCB_CONFIG_WINDOW_Y) values.push_back(static_cast<std::uint32_t>(r.y));
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values.push_back(r.width);
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values.push_back(r.height);
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values.push_back(r.border_width);
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values.push_back(r.sibling);
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values.push_back(r.stack_mode);
    xcb_configure_window(c_, r.window, mask, values.data());
  }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0, check_ = 0;
  bool ok_ = false;
  int error_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  std::vector<xcb_configure_request_event_t> held_;
  std::thread thread_;
};

// A window manager moves a window it manages in its own time: until then the canvas shows
// nothing, neither where it stood nor where it goes, and then its whole shape where it went.
TEST_F(RealBackend, ManagedCanvasShowsNothingWhileItsMoveWaits) {
  StandInManager manager;
  ASSERT_TRUE(manager.ok()) << "another window manager runs (X error " << manager.error() << ")";
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(waitFor([&] { return x.boundingShape(canvas) == harnessShape(0); })) << toString(x.boundingShape(canvas));
  const Rect before = x.geometry(canvas);
  manager.hold();
  ASSERT_NO_FATAL_FAILURE(command({"Step right"}));
  const auto move = manager.held(canvas);
  ASSERT_TRUE(move) << "the canvas asked for no move";
  EXPECT_EQ(move->x, before.x + 40);
  // The window still stands where it stood, showing nothing.
  const auto showsNothing = [&] {
    const Rect at = x.geometry(canvas);
    const std::vector<Rect> kept = x.keptShape(canvas, XCB_SHAPE_SK_BOUNDING);
    return std::none_of(kept.begin(), kept.end(), [&](const Rect& r) {
      return r.x < at.width && r.x + r.width > 0 && r.y < at.height && r.y + r.height > 0;
    });
  };
  EXPECT_TRUE(waitFor(showsNothing)) << toString(x.keptShape(canvas, XCB_SHAPE_SK_BOUNDING));
  EXPECT_EQ(x.geometry(canvas).x, before.x);
  manager.letGo();
  EXPECT_TRUE(waitFor([&] {
    return x.geometry(canvas).x == before.x + 40 && x.boundingShape(canvas) == harnessShape(40);
  })) << toString(x.boundingShape(canvas));
  expectAlive();
}

TEST_F(RealBackend, MenuShowsItsTreeAndItsEndItemEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(start());
  const std::vector<Item> items = openMenu();
  std::vector<std::string> shown;
  shown.reserve(items.size());
  for (const Item& i : items) shown.push_back(i.kind + ":" + i.text + (i.checked ? ":checked" : ""));
  const std::vector<std::string> expected = {
      "action:Start timer", "action:Stop timer",      "action:Slow restarting timer",
      "separator:",         "action:Checked:checked", "submenu:More",
      "action:Dialog",      "action:Cancel dialog",   "action:Shapeless dialog",
      "action:Empty shape", "action:Whole window",    "action:Two rects",
      "action:Step right",  "action:Metrics",         "action:End",
  };
  EXPECT_EQ(shown, expected);
  ASSERT_NO_FATAL_FAILURE(pick(items, "More"));
  std::vector<std::string> sub;
  for (const Item& i : readMenu()) sub.push_back(i.kind + ":" + i.text);
  EXPECT_EQ(sub, (std::vector<std::string>{"action:Ask", "action:Tell"}));
  x.key(kEscape);
  x.key(kEscape);
  ASSERT_TRUE(harness->waitLine("menu-returned"));

  ASSERT_NO_FATAL_FAILURE(command({"End"}));
  EXPECT_TRUE(harness->waitLine("ending"));
  const auto status = harness->wait();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

struct BoxCase {
  const char* name;
  const char* command;
  const char* text;
  std::vector<std::string> buttons;  // the default first
  bool byKey;                        // Return, else a press on the button
  const char* answerButton;
  int answer;
  bool drawn = false;  // as a compositor draws: the canvas's presses come through its press window
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class MessageBoxes : public RealBackend, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxes, AreRealQtBoxesAboveTheGameAndCloseWithoutEndingIt) {
  const BoxCase& c = GetParam();
  if (c.drawn && x.offersAlpha()) x.redirectAll();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(command({"More", c.command}));
  std::vector<Button> buttons;
  const auto head = readWindow("msgbox", buttons);
  ASSERT_EQ(head.size(), 4u);
  EXPECT_EQ(head[1], "Kakemato");
  EXPECT_EQ(head[2], "0") << "no icon";
  EXPECT_EQ(head[3], c.text);
  std::vector<std::string> texts;
  texts.reserve(buttons.size());
  for (const Button& b : buttons) texts.push_back(b.text);
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> wanted = c.buttons;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(texts, wanted);
  const auto preferred = std::find_if(buttons.begin(), buttons.end(), [](const Button& b) { return b.isDefault; });
  ASSERT_NE(preferred, buttons.end());
  EXPECT_EQ(preferred->text, c.buttons.front());

  const xcb_window_t box = x.findWindow(static_cast<std::uint32_t>(harness->pid()), "Kakemato");
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(waitFor([&] { return x.viewable(box); }));
  EXPECT_TRUE(waitFor([&] { return x.stackingIndex(box) > x.stackingIndex(canvas); }));
  if (c.byKey) {
    ASSERT_TRUE(waitFor([&] { return x.inputFocus() == box; }));
    x.key(kReturn);
  } else {
    // The game takes no presses meanwhile: the answer is the next thing heard.
    x.press(kInX, kInY);
    ASSERT_NO_FATAL_FAILURE(pressButton(box, buttons, c.answerButton));
  }
  EXPECT_EQ(harness->waitLine("answer"), "answer\t" + std::to_string(c.answer));
  expectAlive();
  EXPECT_EQ(leftPresses(), 1) << "the game took a press while the box was open";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MessageBoxes,
    ::testing::Values(
        BoxCase{"OkByEnter", "Tell", "お知らせです。\\n二行目", {"OK"}, true, "OK", 1},
        BoxCase{"OkByPress", "Tell", "お知らせです。\\n二行目", {"OK"}, false, "OK", 1},
        BoxCase{"YesIsTheDefault", "Ask", "続けますか？", {"Yes", "No"}, true, "Yes", 6},
        BoxCase{"YesByPress", "Ask", "続けますか？", {"Yes", "No"}, false, "Yes", 6},
        BoxCase{"NoByPress", "Ask", "続けますか？", {"Yes", "No"}, false, "No", 7},
        BoxCase{"OkByPressWhereACompositorDraws", "Tell", "お知らせです。\\n二行目", {"OK"}, false, "OK", 1, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(RealBackend, DialogIsAFixedCentredModalDialogAboveTheGame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(command({"Dialog"}));
  std::vector<Button> buttons;
  std::vector<std::vector<std::string>> labels;
  const auto head = readWindow("window\tダイアログ", buttons, &labels);
  ASSERT_EQ(head.size(), 3u);
  EXPECT_EQ(head[2], "1") << "modal";
  std::vector<std::string> families;
  families.reserve(labels.size());
  for (const auto& l : labels) families.push_back(l[1] + ":" + l[2] + ":" + l[4]);
  EXPECT_TRUE(contains(families, "Kakemato:IPAPMincho:1")) << ::testing::PrintToString(families);
  EXPECT_TRUE(contains(families, "Version 1.0.0:Liberation Serif:1")) << ::testing::PrintToString(families);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[0].text == "OK" && buttons[0].isDefault);

  const xcb_window_t dialog = x.findWindow(static_cast<std::uint32_t>(harness->pid()), "ダイアログ");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(waitFor([&] { return x.viewable(dialog); }));
  // Centred: its client area of 263 x 75 pixels in the middle of 1024 x 768.
  EXPECT_EQ(x.geometry(dialog), (Rect{380, 346, 263, 75}));
  EXPECT_TRUE(waitFor([&] { return x.stackingIndex(dialog) > x.stackingIndex(canvas); }));
  const auto state = x.atoms(dialog, "_NET_WM_STATE");
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_ABOVE"));
  // Asked for: a close box and no minimise or maximise box or function. openbox
  // keeps minimising for every dialog whatever it is asked, so that is not checked.
  const auto motif = x.cardinals(dialog, "_MOTIF_WM_HINTS");
  ASSERT_GE(motif.size(), 3u);
  constexpr std::uint32_t kMinimise = 0x08, kMaximise = 0x10, kClose = 0x20;  // functions
  constexpr std::uint32_t kMinimiseBox = 0x20, kMaximiseBox = 0x40;           // decorations
  EXPECT_EQ(motif[1] & (kMinimise | kMaximise | kClose), kClose) << std::hex << motif[1];
  EXPECT_EQ(motif[2] & (kMinimiseBox | kMaximiseBox), 0u) << std::hex << motif[2];
  const auto actions = x.atoms(dialog, "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_TRUE(contains(actions, "_NET_WM_ACTION_CLOSE"));
  for (const char* a : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
    EXPECT_FALSE(contains(actions, a)) << a;
  }
  // Its own icon, not the program's.
  const auto icon = x.cardinals(dialog, "_NET_WM_ICON");
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 16u);
  const auto programIcon = x.cardinals(canvas, "_NET_WM_ICON");
  ASSERT_GE(programIcon.size(), 2u);
  EXPECT_EQ(programIcon[0], 32u);
  // Painted in the form's colour, with the dark rule of its line 59 pixels down.
  EXPECT_TRUE(waitFor([&] { return x.pixel(380 + 5, 346 + 5) == 0xf0f0f0; })) << std::hex << x.pixel(385, 351);
  EXPECT_EQ(x.pixel(380 + 100, 346 + 59), 0x000000u);
  saveShot("dialog.png");

  // The game takes no presses while the dialog is open: the press on OK,
  // which comes after, is the next thing the harness hears of.
  x.press(kInX, kInY);
  ASSERT_NO_FATAL_FAILURE(pressButton(dialog, buttons, "OK"));
  EXPECT_EQ(harness->line(), "dialog-ok");
  EXPECT_EQ(harness->line(), "dialog-unload\t1");
  EXPECT_EQ(harness->line(), "dialog-closed");
  EXPECT_TRUE(waitFor([&] { return !x.viewable(dialog); }));
  expectAlive();
  EXPECT_EQ(leftPresses(), 1) << "the game took a press while the dialog was open";
}

struct CloseCase {
  const char* name;
  const char* command;
  std::vector<std::uint32_t> keys;  // pressed in turn; none: the close box
  std::vector<std::string> said;    // what the harness says, up to dialog-closed
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class DialogCloses : public RealBackend, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(DialogCloses, AsItsButtonsSay) {
  const CloseCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(command({c.command}));
  std::vector<Button> buttons;
  ASSERT_FALSE(readWindow("window\tダイアログ", buttons).empty());
  const xcb_window_t dialog = x.findWindow(static_cast<std::uint32_t>(harness->pid()), "ダイアログ");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(waitFor([&] { return x.viewable(dialog) && x.inputFocus() == dialog; }));
  if (c.keys.empty()) x.closeWindow(dialog);
  for (const std::uint32_t k : c.keys) x.key(k);
  for (const std::string& s : c.said) EXPECT_EQ(harness->line(), s);
  EXPECT_TRUE(waitFor([&] { return !x.viewable(dialog); }));
  expectAlive();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogCloses,
    ::testing::Values(
        CloseCase{"CloseBox", "Dialog", {}, {"dialog-unload\t0", "dialog-closed"}},
        CloseCase{"SpaceOnTheFocusedOk", "Dialog", {kSpace}, {"dialog-ok", "dialog-unload\t1", "dialog-closed"}},
        // Esc does nothing without a cancel button: the next thing said is Enter's.
        CloseCase{
            "EscWithoutCancelButton", "Dialog", {kEscape, kReturn}, {"dialog-ok", "dialog-unload\t1", "dialog-closed"}},
        CloseCase{"EscPressesTheCancelButton",
                  "Cancel dialog",
                  {kEscape},
                  {"dialog-other", "dialog-unload\t1", "dialog-closed"}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ShapeCase {
  const char* name;
  const char* command;
  std::vector<Rect> shape;  // on the screen
};
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class Shapes : public RealBackend, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, ShowAndTakePressesExactlyWhereTheRegionIs) {
  const ShapeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  ASSERT_NO_FATAL_FAILURE(command({c.command}));
  ASSERT_TRUE(harness->waitLine("menu-returned"));
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(canvas) == c.shape; })) << toString(x.boundingShape(canvas));
  EXPECT_EQ(x.inputShape(canvas), c.shape) << toString(x.inputShape(canvas));
  const bool shows = !c.shape.empty();
  // The menu has just closed over this point: what lay under it comes back.
  EXPECT_TRUE(waitFor([&] { return x.pixel(kInX, kInY) == (shows ? kFormColour : kBelowColour); }))
      << std::hex << x.pixel(kInX, kInY);
  x.press(kInX, kInY);
  if (shows) {
    EXPECT_TRUE(harness->waitLine("form-press\t1"));
  } else {
    EXPECT_TRUE(nextPressOnBelow(kInX, kInY));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Shapes,
                         ::testing::Values(ShapeCase{"Empty", "Empty shape", {}},
                                           ShapeCase{"WholeWindow", "Whole window", {{0, 0, 1024, 768}}},
                                           ShapeCase{"TwoRects", "Two rects", harnessShape(0)}),
                         [](const auto& row) { return std::string(row.param.name); });

struct EmptyShapeCase {
  const char* name;
  const char* command;
  const char* title;  // of the window given the empty shape
  bool dialog;        // modal, closed by its close box at the end
};
void PrintTo(const EmptyShapeCase& c, std::ostream* out) { *out << c.name; }

class EmptyShapes : public RealBackend, public ::testing::WithParamInterface<EmptyShapeCase> {};

// Compositing window managers that read an empty bounding shape as none
// (metacity, mutter) draw the window whole: a canvas's or a form's empty
// shape is kept by the server as one that is not empty, but lies all outside
// the window.
TEST_P(EmptyShapes, AreKeptOutsideTheWindowRatherThanEmpty) {
  const EmptyShapeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(command({c.command}));
  const xcb_window_t window = x.findWindow(static_cast<std::uint32_t>(harness->pid()), c.title);
  ASSERT_NE(window, 0u);
  const auto keptOutside = [&](std::uint8_t kind) {
    const Rect at = x.geometry(window);
    const std::vector<Rect> kept = x.keptShape(window, kind);
    return !kept.empty() && std::none_of(kept.begin(), kept.end(), [&](const Rect& r) {
      return r.x < at.width && r.x + r.width > 0 && r.y < at.height && r.y + r.height > 0;
    });
  };
  EXPECT_TRUE(waitFor([&] { return keptOutside(XCB_SHAPE_SK_BOUNDING) && keptOutside(XCB_SHAPE_SK_INPUT); }))
      << "bounding " << toString(x.keptShape(window, XCB_SHAPE_SK_BOUNDING)) << ", input "
      << toString(x.keptShape(window, XCB_SHAPE_SK_INPUT));
  if (!c.dialog) return;
  x.closeWindow(window);
  EXPECT_TRUE(harness->waitLine("dialog-closed"));
  expectAlive();
}

INSTANTIATE_TEST_SUITE_P(Windows, EmptyShapes,
                         ::testing::Values(EmptyShapeCase{"Canvas", "Empty shape", "Harness", false},
                                           EmptyShapeCase{"Form", "Shapeless dialog", "ダイアログ", true}),
                         [](const auto& row) { return std::string(row.param.name); });

struct AlphaCase {
  const char* name;
  std::vector<const char*> commands;
  std::vector<Rect> shape;  // on the screen, at the end, before any move
  bool moves = false;       // the shape then moves a few ticks to the right, within the same child
};
void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class Alpha : public RealBackend, public ::testing::WithParamInterface<AlphaCase> {};

// Where the server offers alpha, the canvas's pixels are opaque exactly inside
// the shape and nothing elsewhere, however the shape changed: a compositor
// that draws the window whole, ignoring the shape, shows what the screen
// shows. Elsewhere the canvas keeps the screen's depth.
TEST_P(Alpha, PixelsAreOpaqueExactlyInsideTheShape) {
  const AlphaCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  // A pixmap of the canvas's own, which the window manager's frame would otherwise hold.
  if (x.offersAlpha()) x.redirect(canvas);
  for (const char* name : c.commands) {
    ASSERT_NO_FATAL_FAILURE(command({name}));
    ASSERT_TRUE(harness->waitLine("menu-returned"));
  }
  std::vector<Rect> shape = c.shape;
  if (c.moves) {
    x.press(170, 140);  // the child starts the ticks
    ASSERT_TRUE(harness->waitLine("child-click"));
    const auto fifth = harness->waitLine("tick\t5\t");
    ASSERT_TRUE(fifth);
    x.press(170, 140);  // and stops them
    std::string lastTick = *fifth;
    while (auto l = harness->line()) {
      if (l->rfind("tick\t", 0) == 0) lastTick = *l;
      if (*l == "child-click") break;
    }
    ASSERT_FALSE(lastTick.empty());
    shape = harnessShape(std::stoi(fields(lastTick)[2]));
  }
  ASSERT_TRUE(waitFor([&] { return x.boundingShape(canvas) == shape; })) << toString(x.boundingShape(canvas));
  if (!x.offersAlpha()) {
    EXPECT_EQ(x.depth(canvas), 24);
    return;
  }
  EXPECT_EQ(x.depth(canvas), 32);
  const Rect at = x.geometry(canvas);
  const auto inShape = [&](int px, int py) {
    return std::any_of(shape.begin(), shape.end(), [&](const Rect& r) {
      return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
    });
  };
  // The first pixel that is wrong, or none.
  const auto fault = [&]() -> std::string {
    const Rect window = x.geometry(canvas);
    const Image own = x.windowPixels(canvas, {at.x - window.x, at.y - window.y, at.width, at.height});
    const Image shown = x.grab(at);
    if (own.pixels.empty() || own.pixels.size() != shown.pixels.size()) return "no pixels";
    for (int py = 0; py < at.height; ++py) {
      for (int px = 0; px < at.width; ++px) {
        const std::uint32_t p = own.at(px, py);
        // Opaque pixels are the ones shown; the others nothing at all, as compositors take alpha premultiplied.
        if (inShape(at.x + px, at.y + py) ? p != (0xff000000u | shown.at(px, py)) : p != 0) {
          std::ostringstream out;
          out << std::hex << p << " at " << std::dec << at.x + px << "," << at.y + py;
          return out.str();
        }
      }
    }
    return "";
  };
  std::string last;
  EXPECT_TRUE(waitFor([&] { return (last = fault()).empty(); })) << last;
}

// Each starts with the whole window shown, so that every pixel of the canvas has been put.
INSTANTIATE_TEST_SUITE_P(Changes, Alpha,
                         ::testing::Values(AlphaCase{"Whole", {"Whole window"}, {{0, 0, 1024, 768}}},
                                           // What the larger shape showed must not stay behind.
                                           AlphaCase{"Shrunk", {"Whole window", "Two rects"}, harnessShape(0)},
                                           AlphaCase{"Moved", {"Whole window", "Two rects"}, harnessShape(0), true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RealBackend, WorkAreaFollowsTheWindowManagerWhileRunning) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(command({"Metrics"}));
  EXPECT_EQ(harness->waitLine("metrics"), "metrics\t1024\t768\t768\t19\t15\t15");
  // A panel of 40 pixels at the bottom: the window manager shrinks the work area.
  const xcb_window_t panel = x.createWindow({0, 728, 1024, 40}, 0x808080, "panel", [&](xcb_window_t w) {
    x.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    x.setCardinals(w, "_NET_WM_STRUT_PARTIAL", {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1023});
  });
  ASSERT_TRUE(waitFor([&] {
    const auto area = x.cardinals(x.root(), "_NET_WORKAREA");
    return area.size() >= 4 && area[3] == 728;
  }));
  ASSERT_NO_FATAL_FAILURE(command({"Metrics"}));
  EXPECT_EQ(harness->waitLine("metrics"), "metrics\t1024\t768\t728\t19\t15\t15");
  x.destroyWindow(panel);
}

struct ScaleCase {
  const char* name;
  std::vector<std::string> environment;
  const char* xftDpi;  // the desktop's setting, or nullptr
  int scale;           // device pixels per pixel
  const char* metrics;
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class Scales : public RealBackend, public ::testing::WithParamInterface<ScaleCase> {
 protected:
  // The desktop's DPI, as Qt reads it from the root's resources; gone again afterwards.
  void setXftDpi(const char* dpi) {
    const std::string resources = std::string("Xft.dpi:\t") + dpi + "\n";
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(resources.size()), resources.data());
    x.sync();
  }
  void TearDown() override {
    harness.reset();
    xcb_delete_property(x.connection(), x.root(), XCB_ATOM_RESOURCE_MANAGER);
    x.sync();
    RealBackend::TearDown();
  }
};

TEST_P(Scales, ShapesAndPixelsStayExactSquaresOfDevicePixels) {
  const ScaleCase& c = GetParam();
  scale = c.scale;
  if (c.xftDpi) setXftDpi(c.xftDpi);
  ASSERT_NO_FATAL_FAILURE(start(c.environment));
  ASSERT_NO_FATAL_FAILURE(putWindowBelow());
  const auto shape = normalised(scaled(harnessShape(0), scale));
  EXPECT_TRUE(waitFor([&] { return x.boundingShape(canvas) == shape; })) << toString(x.boundingShape(canvas));
  EXPECT_EQ(x.inputShape(canvas), shape);
  ASSERT_TRUE(waitFor([&] { return x.pixel(scale * kInX, scale * kInY) == kFormColour; }));
  saveShot(std::string("harness-") + c.name + ".png");
  const Image screen = x.grabScreen();
  // The child covers (120, 120) to (180, 160) of its pixels, so exactly this many device pixels.
  const int left = 120 * scale, top = 120 * scale, right = 180 * scale - 1, bottom = 160 * scale - 1;
  for (const auto& [px, py] : {std::pair{left, top}, {right, bottom}, {left, bottom}, {right, top}}) {
    EXPECT_EQ(screen.at(px, py), kChildColour) << px << "," << py;
  }
  for (const auto& [px, py] : {std::pair{left - 1, top}, {right + 1, bottom}, {left, top - 1}, {right, bottom + 1}}) {
    EXPECT_EQ(screen.at(px, py), kFormColour) << px << "," << py;
  }
  ASSERT_NO_FATAL_FAILURE(command({"Metrics"}));
  EXPECT_EQ(harness->waitLine("metrics"), std::string("metrics\t") + c.metrics);
}

// A pixel is a device-independent pixel, 15 twips at any DPI; every scale
// factor, the desktop's or one set by hand, is rounded to a whole number.
INSTANTIATE_TEST_SUITE_P(
    Screens, Scales,
    ::testing::Values(
        ScaleCase{"ScaleFactorTwo", {"QT_SCALE_FACTOR=2"}, nullptr, 2, "512\t384\t384\t19\t15\t15"},
        ScaleCase{"ScaleFactorOneAndAQuarterIsOne", {"QT_SCALE_FACTOR=1.25"}, nullptr, 1, "1024\t768\t768\t19\t15\t15"},
        ScaleCase{"ScaleFactorOneAndAHalfIsTwo", {"QT_SCALE_FACTOR=1.5"}, nullptr, 2, "512\t384\t384\t19\t15\t15"},
        ScaleCase{"Dpi192IsTwiceTheSize", {}, "192", 2, "512\t384\t384\t19\t15\t15"},
        ScaleCase{"Dpi144RoundsToTwo", {}, "144", 2, "512\t384\t384\t19\t15\t15"},
        ScaleCase{"Dpi120StaysAtOne", {}, "120", 1, "1024\t768\t768\t19\t15\t15"},
        ScaleCase{"Dpi108StaysAtOne", {}, "108", 1, "1024\t768\t768\t19\t15\t15"}),
    [](const auto& row) { return std::string(row.param.name); });

struct NoDisplayCase {
  const char* name;
  std::vector<std::string> environment;
};
void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class WithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(WithoutDisplay, SaysSoOnOneLineAndFails) {
  Program harness({KAKEMATO_X11_HARNESS}, GetParam().environment);
  const auto status = harness.wait();
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << *status;
  const std::string& said = harness.errors();
  EXPECT_GT(said.size(), 1u);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.back(), '\n') << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutDisplay,
                         ::testing::Values(NoDisplayCase{"Unset", {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}},
                                           NoDisplayCase{"Unreachable", {"DISPLAY=:97531", "QT_QPA_PLATFORM"}}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
