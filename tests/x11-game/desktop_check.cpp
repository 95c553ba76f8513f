// The game under whatever desktop runs on DISPLAY, read back as the player
// sees it: one short script (opening scene, a run with shots, a workspace
// switch, the boxes, the menu, the version dialog, quit), and after each
// step the checks that concern it, one line each:
//
//   check NAME pass|fail|n/a DETAIL
//
//   kakemato-desktop-check [--shots DIR] [--panel]
//
// --panel: the desktop shows a taskbar below the work area, which must look
// while the game runs as it does once the game has ended. Screenshots go to DIR.
// The exit status is 0 when no check failed.
//
// The frames check takes a picture of the horse's strip and of the targets'
// at each step of the run (a gallop, then shots), and wants each to show
// whole a frame that the headless desktop draws when it plays the same
// presses: an earlier frame than the game has drawn is the display's
// latency, but a picture that mixes two frames, or goes back, is a fault.
#include <sys/wait.h>
#include <xcb/damage.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/game.h"
#include "tests/support/sprites.h"
#include "tests/x11-game/press_report.h"
#include "tests/x11-game/run_frames.h"
#include "tests/x11-game/scene_difference.h"
#include "tests/x11-game/sprite_rects.h"
#include "tests/x11/program.h"
#include "tests/x11/xtest.h"

namespace {

using namespace xtest;

constexpr std::uint32_t kBackdrop = 0x3060c0;  // no sprite has it, and no shadow or grey is it
constexpr std::uint32_t kOther = 0xc0a030;     // the player's ordinary window
constexpr std::uint32_t kReturn = 0xff0d;

bool contains(const Rect& r, int px, int py) {
  return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}
bool inside(const std::vector<Rect>& rects, int px, int py) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return contains(r, px, py); });
}
bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class Check {
 public:
  explicit Check(std::string shots, bool panel) : shots_(std::move(shots)), panel_(panel) {}

  int run();

 private:
  // Each check is said once, with its first fault.
  void verdict(const std::string& name, bool pass, const std::string& detail = "") {
    // A later fault of a check that passed before is said too; a second fault is not.
    if (said_.count(name) && (said_[name] != "pass" || pass)) return;
    said_[name] = pass ? "pass" : "fail";
    if (!pass) failed_ = true;
    std::printf("check %s %s %s\n", name.c_str(), pass ? "pass" : "fail", detail.c_str());
    std::fflush(stdout);
  }
  void notApplicable(const std::string& name, const std::string& why) {
    if (said_.count(name)) return;
    said_[name] = "n/a";
    std::printf("check %s n/a %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
  }
  void shot(const std::string& name) {
    if (!shots_.empty()) writePng(x_.grabScreen(), shots_ + "/" + name + ".png");
  }

  // A window of the game's process by its title, managed or not.
  xcb_window_t findTree(xcb_window_t under, const std::string& title) {
    for (const xcb_window_t w : x_.children(under)) {
      if (x_.title(w) == title && x_.pid(w) == static_cast<std::uint32_t>(game_->pid())) return w;
      if (const xcb_window_t found = findTree(w, title)) return found;
    }
    return 0;
  }
  xcb_window_t find(const std::string& title, std::chrono::milliseconds timeout = 20s) {
    xcb_window_t found = 0;
    waitFor([&] { return (found = findTree(x_.root(), title)) != 0; }, timeout);
    return found;
  }
  // The root's child that holds the window: its frame, when it is managed.
  xcb_window_t topOf(xcb_window_t w) {
    for (;;) {
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> t(
          xcb_query_tree_reply(x_.connection(), xcb_query_tree(x_.connection(), w), nullptr), &std::free);
      if (!t || t->parent == x_.root() || t->parent == XCB_NONE) return w;
      w = t->parent;
    }
  }

  void clientMessage(xcb_window_t window, const std::string& type, std::vector<std::uint32_t> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = x_.atom(type);
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) m.data.data32[i] = data[i];
    xcb_send_event(x_.connection(), 0, x_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    x_.sync();
  }
  // Brings the player's window to the front with the keyboard, as a click on it would.
  void activate(xcb_window_t w) {
    if (wm_) {
      clientMessage(w, "_NET_ACTIVE_WINDOW", {2, serverTime(), 0});
    } else {
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(x_.connection(), w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_set_input_focus(x_.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
      x_.sync();
    }
  }
  void moveOther(int left, int top) {
    const std::uint32_t at[] = {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top)};
    xcb_configure_window(x_.connection(), other_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    x_.sync();
  }
  bool focusIn(xcb_window_t w) {
    for (xcb_window_t f = x_.inputFocus(); f != XCB_NONE && f != x_.root() && f != 1;) {
      if (f == w) return true;
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> t(
          xcb_query_tree_reply(x_.connection(), xcb_query_tree(x_.connection(), f), nullptr), &std::free);
      if (!t) return false;
      f = t->parent;
    }
    return false;
  }
  std::string focusName() {
    const xcb_window_t f = x_.inputFocus();
    if (f == XCB_NONE) return "none";
    if (f == 1) return "pointer-root";
    if (f == x_.root()) return "the root";
    std::ostringstream out;
    out << std::hex << "0x" << f << " '" << x_.title(f) << "'";
    return out.str();
  }

  // The game's sprites where the headless desktop draws them, and the backdrop everywhere else.
  struct SceneFaults {
    std::string sprites, beside;
    bool empty() const { return sprites.empty() && beside.empty(); }
  };
  SceneFaults sceneFaults(const std::vector<Rect>& skip) {
    const Image shown = x_.grabScreen();
    return {sceneDifference(shown, headless_->desktop.compose(), x_.height()), besideFault(shown, skip)};
  }
  std::string besideFault(const Image& shown, const std::vector<Rect>& skip) {
    std::vector<Rect> game = x_.pressShape(horse_);
    for (const Rect& r : x_.pressShape(targets_)) game.push_back(r);
    for (const Rect& r : x_.pressShape(line_)) game.push_back(r);
    for (int py = 0; py < work_; ++py) {
      for (int px = 0; px < x_.width(); ++px) {
        if (shown.at(px, py) == kBackdrop || inside(game, px, py) || inside(skip, px, py)) continue;
        std::ostringstream out;
        out << "at " << px << "," << py << std::hex << " shown " << shown.at(px, py) << ", the desktop " << kBackdrop;
        return out.str();
      }
    }
    return "";
  }
  // The desktop's own windows (panels, messages, frames a window manager left behind) and the
  // player's, with room for the shadow a compositor gives them: every shown window on the root
  // but the backdrop's and the game's, and those that cover most of the screen, which no backdrop could show through.
  std::vector<Rect> otherArea() {
    std::vector<xcb_window_t> mine = {backdrop_};
    for (const xcb_window_t w : {horse_, line_, targets_}) {
      if (!w) continue;
      mine.push_back(topOf(w));
      // The input-only window that takes its presses where a compositor draws: it shows nothing.
      if (const xcb_window_t presses = x_.pressWindow(w); presses != w) mine.push_back(presses);
    }
    std::vector<Rect> out;
    for (const xcb_window_t w : x_.children(x_.root())) {
      if (std::find(mine.begin(), mine.end(), w) != mine.end() || w == topOf(backdrop_)) continue;
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
          xcb_get_window_attributes_reply(x_.connection(), xcb_get_window_attributes(x_.connection(), w), nullptr),
          &std::free);
      if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
      const Rect r = x_.geometry(w);
      if (r.width * r.height * 10 >= x_.width() * x_.height() * 9) continue;
      out.push_back({r.x - 32, r.y - 32, r.width + 64, r.height + 64});
    }
    return out;
  }
  // A time of the X server's, as a user's event would carry: some window managers ignore requests at time 0.
  xcb_timestamp_t serverTime() {
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_.connection(), other_, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(x_.connection(), XCB_PROP_MODE_APPEND, other_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    x_.sync();
    const auto event =
        x_.waitEvent([&](const xcb_generic_event_t& e) { return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY; }, 5s);
    return event ? reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time : XCB_CURRENT_TIME;
  }

  // The canvases' states, each time they are read.
  void checkStates(const std::string& when) {
    const auto listed = x_.cardinals(x_.root(), "_NET_CLIENT_LIST");
    for (const xcb_window_t w : {horse_, line_, targets_}) {
      const auto state = x_.atoms(w, "_NET_WM_STATE");
      std::string missing;
      if (unmanaged(w)) {
        // No window manager's: in no taskbar or pager, kept above and on every workspace by the game.
        if (std::find(listed.begin(), listed.end(), w) != listed.end()) missing += " its absence from _NET_CLIENT_LIST";
      } else {
        for (const char* s : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
          if (!has(state, s)) missing += std::string(" ") + s;
        }
        // A window manager that has no sticky state (openbox) keeps a window on all desktops by its number alone.
        if (stickyState_ && !has(state, "_NET_WM_STATE_STICKY")) missing += " _NET_WM_STATE_STICKY";
        // A mapped window's state is the window manager's to write: with none, a state asked for later stays unsaid.
        if (wm_ && !has(state, "_NET_WM_STATE_ABOVE")) missing += " _NET_WM_STATE_ABOVE";
      }
      verdict("state", missing.empty(), x_.title(w) + " lacks" + missing + " " + when);
      verdict("attention", !has(state, "_NET_WM_STATE_DEMANDS_ATTENTION"), x_.title(w) + " demands attention " + when);
      const auto desktop = x_.cardinals(w, "_NET_WM_DESKTOP");
      if (desktops_ > 1) {
        verdict("sticky", !desktop.empty() && desktop[0] == 0xFFFFFFFFu,
                x_.title(w) + " is on desktop " + (desktop.empty() ? "none" : std::to_string(desktop[0])) + " " + when);
      }
    }
    // A box is a window of the taskbar's own.
    if (panel_ && when != "with a box") panels_.emplace_back(when, x_.grab(panelArea_));
  }

  // A right press on the button opens the menu: its items, as the game reports them, by caption.
  std::vector<std::pair<std::string, Rect>> openMenu() {
    x_.press(6, work_ - 34, 3);
    std::vector<std::pair<std::string, Rect>> items;
    if (!game_->waitLine("menu\t", 10s)) return items;
    while (auto l = game_->line()) {
      const auto f = fields(*l);
      if (f.empty() || f[0] == "end") break;
      if (f[0] == "item" && f.size() > 8) {
        items.emplace_back(f[8], Rect{std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7])});
      }
    }
    return items;
  }

  // Without a window manager: another program that keeps itself on top, raising itself whenever
  // it is covered, over the horse. The game may raise itself over it a few times, but then leaves
  // it there: two seconds without being covered end the contest.
  void checkKeeper() {
    const xcb_window_t keeper = x_.createWindow({0, work_ - 90, 200, 90}, kOther, "keeper");
    const std::uint32_t mask = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x_.connection(), keeper, XCB_CW_EVENT_MASK, &mask);
    x_.sync();
    int raises = 0;
    constexpr int kLoop = 30;
    while (raises < kLoop) {
      const auto covered = x_.waitEvent(
          [&](const xcb_generic_event_t& e) {
            const auto& v = reinterpret_cast<const xcb_visibility_notify_event_t&>(e);
            return (e.response_type & 0x7f) == XCB_VISIBILITY_NOTIFY && v.window == keeper &&
                   v.state != XCB_VISIBILITY_UNOBSCURED;
          },
          2s);
      if (!covered) break;
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(x_.connection(), keeper, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      x_.sync();
      ++raises;
    }
    verdict("keeper", raises < kLoop,
            "the game raised itself over a window that keeps itself on top " + std::to_string(raises) + " times");
    x_.destroyWindow(keeper);
  }

  // Without a window manager: an ordinary window as large as the screen, raised once over the game,
  // as a player's program does when it comes to the front; the game is above it again.
  void checkCover() {
    const xcb_window_t cover = x_.createWindow({0, 0, x_.width(), x_.height()}, kOther, "cover");
    waitFor([&] { return x_.viewable(cover); });
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x_.connection(), cover, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    x_.sync();
    const bool back = waitFor(
        [&] {
          const int under = x_.stackingIndex(cover);
          return x_.stackingIndex(horse_) > under && x_.stackingIndex(targets_) > under &&
                 x_.stackingIndex(line_) > under;
        },
        10s);
    shot("cover");
    verdict("cover", back,
            "the game stays under a window raised over it: horse at " + std::to_string(x_.stackingIndex(horse_)) +
                ", the window at " + std::to_string(x_.stackingIndex(cover)));
    x_.destroyWindow(cover);
  }

  // The game's own window over each canvas: the menu while it shows, the version dialog.
  std::string belowCanvas(xcb_window_t window) {
    const int at = x_.stackingIndex(window);
    for (const xcb_window_t canvas : {horse_, line_, targets_}) {
      if (x_.stackingIndex(canvas) > at) return x_.title(canvas) + " stacks above it";
    }
    return "";
  }
  bool unmanaged(xcb_window_t w) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
        xcb_get_window_attributes_reply(x_.connection(), xcb_get_window_attributes(x_.connection(), w), nullptr),
        &std::free);
    return a && a->override_redirect;
  }
  // The game's pop-up menu: a shown override-redirect window of its process that is none of its forms.
  xcb_window_t menuWindow() {
    for (const xcb_window_t w : x_.children(x_.root())) {
      if (x_.pid(w) != static_cast<std::uint32_t>(game_->pid()) || !x_.viewable(w)) continue;
      if (w == horse_ || w == line_ || w == targets_) continue;
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
          xcb_get_window_attributes_reply(x_.connection(), xcb_get_window_attributes(x_.connection(), w), nullptr),
          &std::free);
      if (a && a->override_redirect && x_.geometry(w).width > 8) return w;
    }
    return 0;
  }

  // Each taskbar seen while the game ran is the one left once it ended: the game added no button.
  void checkPanels() {
    for (const auto& panel : panels_) {
      const std::string& when = panel.first;
      const Image& seen = panel.second;
      Image now;
      const bool same = waitFor(
          [&] {
            now = x_.grab(panelArea_);
            return now.pixels == seen.pixels;
          },
          10s);
      if (!same && !shots_.empty()) {
        writePng(seen, shots_ + "/panel-" + when + ".png");
        writePng(now, shots_ + "/panel-at-the-end.png");
      }
      verdict("panel", same, "the taskbar " + when + " is not the one left when the game ended");
    }
  }

  // Pictures of one strip, each kept once however many times in a row it was taken.
  struct Pictures {
    std::vector<Image> images;
    std::vector<int> taken;
    void add(Image image) {
      if (!images.empty() && images.back().pixels == image.pixels) {
        ++taken.back();
        return;
      }
      images.push_back(std::move(image));
      taken.push_back(1);
    }
  };
  // The rows of the targets' strip: a target's, or an arrow's hanging below the targets' rims.
  static int targetRows() {
    int rows = 0;
    for (const int sprite : {12, 13, 14}) rows = std::max(rows, testing_support::spritePicture(sprite).height);
    return std::max(rows, 8 + testing_support::spritePicture(15).height);
  }
  static constexpr int kHorseRows = 40;  // the button's, and the rider's at the top of the gallop
  std::optional<std::string> watchFrames(Pictures& horse, Pictures& targets);
  void judgeFrames(std::size_t runLines, const Pictures& horse, const Pictures& targets);

  Display x_;
  std::string shots_;
  bool panel_;
  bool failed_ = false;
  std::map<std::string, std::string> said_;
  bool wm_ = false;
  bool stickyState_ = true;  // the window manager, if any, knows _NET_WM_STATE_STICKY
  int desktops_ = 0;
  int work_ = 0;
  xcb_window_t backdrop_ = 0, other_ = 0, horse_ = 0, line_ = 0, targets_ = 0;
  Rect panelArea_;
  std::vector<std::pair<std::string, Image>> panels_;
  std::unique_ptr<Program> game_;
  std::unique_ptr<testing_support::Game> headless_;
};

// Takes the pictures of the run from now until its score box, and looses arrows on the way: a gallop
// first, then a shot every few steps past the first target, some at the others. Returns the box's line.
std::optional<std::string> Check::watchFrames(Pictures& horse, Pictures& targets) {
  // A picture each time the screen changed: the root's damage holds what the compositor, or the X server
  // itself, drew anywhere on it. Emptied as each picture is taken, it says when the next drawing began.
  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x_.connection(), &xcb_damage_id);
  if (!damage || !damage->present) return game_->waitLine("msgbox\t", 60s);
  free(xcb_damage_query_version_reply(x_.connection(), xcb_damage_query_version(x_.connection(), 1, 1), nullptr));
  const xcb_damage_damage_t drawn = xcb_generate_id(x_.connection());
  xcb_damage_create(x_.connection(), drawn, x_.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  // Where a compositor draws, an input-only window of the game's takes the horse's presses, with its shape.
  const xcb_window_t horsePresses = x_.pressWindow(horse_);
  xcb_shape_select_input(x_.connection(), horsePresses, 1);
  x_.sync();
  const int buttonWidth = testing_support::spritePicture(0).width;
  // The horse's left edge when a shot goes: 486 and 744 send it at the second and third targets.
  const std::vector<int> aims = {300, 360, 420, 486, 498, 560, 620, 680, 744, 756, 820, 880};
  std::size_t aim = 0;
  std::optional<std::string> box;
  const int damageNotify = damage->first_event + XCB_DAMAGE_NOTIFY;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!box && std::chrono::steady_clock::now() < deadline) {
    bool stepped = false;
    const auto event = x_.waitEvent(
        [&](const xcb_generic_event_t& e) {
          const int type = e.response_type & 0x7f;
          const auto& n = reinterpret_cast<const xcb_shape_notify_event_t&>(e);
          // The horse's input shape follows its bounding shape once a step.
          stepped =
              type == x_.shapeEventType() && n.shape_kind == XCB_SHAPE_SK_INPUT && n.affected_window == horsePresses;
          return stepped || type == damageNotify;
        },
        500ms);
    if (event && !stepped) {
      xcb_damage_subtract(x_.connection(), drawn, XCB_NONE, XCB_NONE);
      horse.add(x_.grab({0, work_ - kHorseRows, x_.width(), kHorseRows}));
      targets.add(x_.grab({0, 0, x_.width(), targetRows()}));
    }
    if (stepped && aim < aims.size()) {
      std::vector<Rect> body = x_.pressShape(horse_);
      std::erase_if(body, [&](const Rect& r) { return r.x < buttonWidth; });
      if (!body.empty()) {
        const int left =
            std::min_element(body.begin(), body.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; })->x;
        if (left >= aims[aim]) {
          const Rect b = *std::max_element(body.begin(), body.end(), [](const Rect& a, const Rect& c) {
            return a.width * a.height < c.width * c.height;
          });
          x_.press(b.x + b.width / 2 + 6, b.y + b.height / 2);
          ++aim;
        }
      }
    }
    while (auto l = game_->line(2ms)) {
      if (l->rfind("msgbox\t", 0) == 0) {
        box = l;
        break;
      }
    }
  }
  xcb_shape_select_input(x_.connection(), horsePresses, 0);
  xcb_damage_destroy(x_.connection(), drawn);
  x_.sync();
  return box;
}

// Each picture against the frames of the headless desktop's run with the same presses.
void Check::judgeFrames(std::size_t runLines, const Pictures& horse, const Pictures& targets) {
  std::vector<Press> presses;
  const auto& said = game_->seen();
  for (std::size_t i = runLines; i < said.size(); ++i) {
    if (auto p = pressOf(said[i])) presses.push_back(*p);
  }
  RunFrames run({x_.width(), x_.height(), work_, 19, 15}, presses, kBackdrop, targetRows(), kHorseRows);
  const bool byAlpha = x_.boundingShape(horse_) == std::vector<Rect>{x_.geometry(horse_)};
  // Only where the X server draws the frames itself: a compositor draws what the line's window shows.
  run.targets.lineFramed = !byAlpha && topOf(line_) != line_;
  if (!run.fault.empty()) {
    verdict("frames", false, "the headless desktop could not play the run again: " + run.fault);
    return;
  }
  int pictures = 0, mixed = 0, back = 0, saved = 0, withLine = 0, framedLine = 0;
  std::string first;
  for (const auto& [name, taken, strip] :
       {std::tuple<const char*, const Pictures&, const StripFrames&>{"horse's", horse, run.horse},
        std::tuple<const char*, const Pictures&, const StripFrames&>{"targets'", targets, run.targets}}) {
    int last = 0, count = 0;
    for (std::size_t i = 0; i < taken.images.size(); ++i) {
      const Image& picture = taken.images[i];
      count += taken.taken[i];
      if (&strip == &run.targets) {
        if (showsLine(picture, strip)) withLine += taken.taken[i];
        if (strip.lineFramed && showsLine(picture, strip, true)) framedLine += taken.taken[i];
      }
      const int shown = frameShown(picture, strip, last);
      if (shown >= last) {
        last = shown;
        continue;
      }
      std::ostringstream out;
      if (shown >= 0) {
        back += taken.taken[i];
        out << "a picture of the " << name << " strip shows frame " << shown << " after frame " << last;
      } else {
        mixed += taken.taken[i];
        const Mismatch m = nearestFrame(picture, strip, last);
        out << "a picture of the " << name << " strip is no frame of the run: " << m.pixels
            << " pixels differ from frame " << m.frame << " of " << strip.frames.size() << ", in " << m.box.x << ","
            << m.box.y << " " << m.box.width << "x" << m.box.height;
        if (!shots_.empty() && saved < 6 && m.frame >= 0) {
          const std::string stem =
              shots_ + "/frames-" + std::to_string(++saved) + "-" + (name[0] == 'h' ? "horse" : "targets");
          writePng(picture, stem + "-shown.png");
          writePng(strip.frames[static_cast<std::size_t>(m.frame)], stem + "-headless.png");
          writePng(m.difference, stem + "-difference.png");
        }
      }
      if (first.empty()) first = out.str();
    }
    pictures = count;
  }
  if (!shots_.empty() && !horse.images.empty()) {
    writePng(horse.images[horse.images.size() / 2], shots_ + "/frames-horse.png");
    writePng(targets.images.back(), shots_ + "/frames-targets.png");
  }
  std::ostringstream detail;
  detail << pictures << " pictures of each strip, " << mixed << " mixed, " << back << " going back (shapes shown by "
         << (byAlpha ? "alpha" : "the bounding shape") << ", " << run.horse.frames.size() << " frames of the horse's, "
         << run.targets.frames.size() << " of the targets', " << presses.size() - 1 << " shots; the line in "
         << withLine << " of the targets' pictures";
  if (run.targets.lineFramed) detail << ", its frame's colour in " << framedLine;
  detail << ")";
  if (!first.empty()) detail << "; first: " << first;
  constexpr int kFewest = 50;
  if (pictures < kFewest) detail << "; too few pictures";
  verdict("frames", mixed == 0 && back == 0 && pictures >= kFewest, detail.str());
}

int Check::run() {
  const auto check = x_.cardinals(x_.root(), "_NET_SUPPORTING_WM_CHECK");
  wm_ = !check.empty();
  if (wm_) stickyState_ = has(x_.atoms(x_.root(), "_NET_SUPPORTED"), "_NET_WM_STATE_STICKY");
  const auto number = x_.cardinals(x_.root(), "_NET_NUMBER_OF_DESKTOPS");
  desktops_ = number.empty() ? 0 : static_cast<int>(number[0]);
  if (wm_ && desktops_ == 1) {
    // Two workspaces, for the switch; a window manager that keeps its number says so below.
    clientMessage(x_.root(), "_NET_NUMBER_OF_DESKTOPS", {2});
    waitFor(
        [&] {
          const auto n = x_.cardinals(x_.root(), "_NET_NUMBER_OF_DESKTOPS");
          return !n.empty() && n[0] >= 2;
        },
        5s);
    const auto n = x_.cardinals(x_.root(), "_NET_NUMBER_OF_DESKTOPS");
    desktops_ = n.empty() ? 0 : static_cast<int>(n[0]);
  }

  // The launcher's probe window had the first id of its connection, as ours would: a window
  // manager slow to forget it takes our first window for it (kwin keeps the probe's 8x8).
  xcb_generate_id(x_.connection());
  // The player's desktop: a backdrop, and an ordinary window that has the keyboard.
  backdrop_ = x_.createWindow({0, 0, x_.width(), x_.height()}, kBackdrop, "backdrop", [&](xcb_window_t w) {
    x_.setAtoms(w, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  });
  other_ = x_.createWindow({600, 300, 200, 120}, kOther, "other");
  if (!waitFor([&] { return x_.viewable(backdrop_) && x_.viewable(other_); })) {
    verdict("start", false, "the test's own windows did not show");
    return 1;
  }
  activate(other_);
  waitFor([&] { return focusIn(other_); }, 10s);
  // A taskbar may take its place only after the window manager is up.
  const auto workArea = [&] { return x_.cardinals(x_.root(), "_NET_WORKAREA"); };
  if (panel_)
    waitFor([&] {
      const auto a = workArea();
      return a.size() >= 4 && static_cast<int>(a[1] + a[3]) < x_.height();
    });
  const auto area = workArea();
  work_ = area.size() >= 4 ? static_cast<int>(area[1] + area[3]) : x_.height();
  if (panel_) {
    panelArea_ = {0, work_, x_.width(), x_.height() - work_};
    if (panelArea_.height <= 0) {
      verdict("panel", false, "no taskbar below the work area");
      panel_ = false;
    }
  }
  headless_ =
      std::make_unique<testing_support::Game>(platform::headless::Settings{x_.width(), x_.height(), work_, 19, 15});

  // The opening scene.
  game_ = std::make_unique<Program>(std::vector<std::string>{KAKEMATO_GAME_HARNESS});
  if (!game_->waitLine("ready")) {
    verdict("start", false, "the game did not start");
    return 1;
  }
  horse_ = find("Form1");
  line_ = find("Form2");
  targets_ = find("Form3");
  if (!horse_ || !line_ || !targets_ || !waitFor([&] { return x_.viewable(horse_) && x_.viewable(targets_); })) {
    verdict("start", false, "the game's windows did not show");
    return 1;
  }
  verdict("start", true);
  const std::vector<testing_support::Placement> resting = {
      {11, 0, work_ - 28}, {16, 5, work_ - 38}, {0, 0, work_ - 40}};
  const int w15 = x_.width() * 15, q = w15 / 4, p = 45;
  const std::vector<testing_support::Placement> targets = {
      {12, (q / p) * p / 15, 0}, {12, (q * 2 / p) * p / 15, 0}, {12, (q * 3 / p) * p / 15, 0}};
  const auto horseShape = within(spritesAt(resting), x_.width(), work_);
  // Presses go where the sprites are; what shows is the sprites, by the bounding shape or, where a
  // compositor draws the windows, by the alpha of a window whose bounding shape is its rectangle.
  const auto shownBy = [&](xcb_window_t w) {
    const std::vector<Rect> bounding = x_.boundingShape(w);
    return bounding == x_.inputShape(w) || bounding == std::vector<Rect>{x_.geometry(w)};
  };
  const bool shaped = waitFor([&] {
    return x_.pressShape(horse_) == horseShape && x_.pressShape(targets_) == spritesAt(targets) && shownBy(horse_) &&
           shownBy(targets_);
  });
  verdict("shapes", shaped,
          "horse " + toString(x_.pressShape(horse_)) + " targets " + toString(x_.pressShape(targets_)) + ", bounding " +
              toString(x_.boundingShape(horse_)) + " and " + toString(x_.boundingShape(targets_)));
  SceneFaults faults;
  waitFor([&] { return (faults = sceneFaults(otherArea())).empty(); }, 10s);
  shot("opening");
  verdict("sprites", faults.sprites.empty(), faults.sprites);
  verdict("beside", faults.beside.empty(), faults.beside);
  // The parked shot line, wherever a window manager put it, shows nothing.
  {
    const Rect at = x_.geometry(topOf(line_));
    const Image shown = x_.grabScreen();
    std::string lineFault;
    for (int py = std::max(at.y, 0); py < std::min(at.y + at.height, work_) && lineFault.empty(); ++py) {
      for (int px = std::max(at.x, 0); px < std::min(at.x + at.width, x_.width()); ++px) {
        if (shown.at(px, py) == kBackdrop || inside(otherArea(), px, py)) continue;
        std::ostringstream out;
        out << "the parked line's window at " << at.x << "," << at.y << " " << at.width << "x" << at.height << " shows "
            << std::hex << shown.at(px, py) << std::dec << " at " << px << "," << py;
        lineFault = out.str();
        break;
      }
    }
    verdict("line", lineFault.empty(), lineFault);
  }
  checkStates("at the opening");

  // Stacking: the player's window over the horse, brought to the front; the sprites stay on top.
  moveOther(0, work_ - 90);
  activate(other_);
  const bool onTop = waitFor(
      [&] {
        return x_.stackingIndex(horse_) > x_.stackingIndex(other_) &&
               sceneDifference(x_.grabScreen(), headless_->desktop.compose(), x_.height()).empty();
      },
      10s);
  shot("stacking");
  verdict("stacking", onTop,
          "horse at " + std::to_string(x_.stackingIndex(horse_)) + ", the player's window at " +
              std::to_string(x_.stackingIndex(other_)));
  moveOther(600, 300);
  activate(other_);
  if (!wm_) {
    checkKeeper();
    checkCover();
  }

  // A run, with shots.
  const std::size_t runLines = game_->seen().size();
  x_.press(6, work_ - 34);
  const bool running = waitFor([&] { return x_.pressShape(horse_) != horseShape; }, 10s);
  verdict("run", running, "the horse did not move after the button");
  bool shotSeen = false;
  for (int i = 0; running && i < 3 && !shotSeen; ++i) {
    // The horse's widest band lies right of the button.
    std::vector<Rect> body = x_.pressShape(horse_);
    std::erase_if(body, [](const Rect& r) { return r.x < 30; });
    if (body.empty()) break;
    const Rect b = *std::max_element(
        body.begin(), body.end(), [](const Rect& a, const Rect& c) { return a.width * a.height < c.width * c.height; });
    x_.press(b.x + b.width / 2 + 6, b.y + b.height / 2);
    shotSeen = waitFor(
        [&] {
          const auto l = x_.pressShape(line_);
          return !l.empty() && l.front().y < work_ - 20;
        },
        5s);
  }
  if (running) {
    shot("shot");
    verdict("shot", shotSeen, "no shot line showed after presses on the horse");
  }
  checkStates("during the run");

  // The workspace switch, while the horse runs.
  if (desktops_ >= 2) {
    clientMessage(x_.root(), "_NET_CURRENT_DESKTOP", {1, serverTime()});
    const bool switched = waitFor(
        [&] {
          const auto c = x_.cardinals(x_.root(), "_NET_CURRENT_DESKTOP");
          return !c.empty() && c[0] == 1;
        },
        10s);
    const bool shown =
        switched &&
        waitFor(
            [&] {
              return x_.viewable(horse_) && x_.viewable(targets_) &&
                     sceneDifference(x_.grab({0, 0, x_.width(), 40}), headless_->desktop.compose(), 40).empty();
            },
            10s);
    shot("workspace");
    verdict("workspace", shown,
            switched ? "the game is not on the second workspace"
                     : "the window manager did not switch to workspace 2 of " + std::to_string(desktops_));
    clientMessage(x_.root(), "_NET_CURRENT_DESKTOP", {0, serverTime()});
    waitFor(
        [&] {
          const auto c = x_.cardinals(x_.root(), "_NET_CURRENT_DESKTOP");
          return !c.empty() && c[0] == 0 && x_.viewable(other_);
        },
        10s);
    // A compositor may slide the workspace in (mutter does): the run is watched once the player's window
    // shows where it stands.
    const Rect o = x_.geometry(other_);
    waitFor(
        [&] {
          return x_.pixel(o.x + 1, o.y + 1) == kOther && x_.pixel(o.x + o.width - 2, o.y + o.height - 2) == kOther;
        },
        5s);
  } else {
    notApplicable("workspace", "no workspaces");
  }
  // mutter may hand the keyboard to the desktop after the switch, later than a first activation: asked again.
  waitFor(
      [&] {
        if (!focusIn(other_)) activate(other_);
        return waitFor([&] { return focusIn(other_); }, 1s);
      },
      10s);

  // The boxes: on top, with the keyboard; the focus back where it was after them.
  Pictures horsePictures, targetPictures;
  const auto box = running ? watchFrames(horsePictures, targetPictures) : game_->waitLine("msgbox\t", 60s);
  if (running) judgeFrames(runLines, horsePictures, targetPictures);
  xcb_window_t boxWindow = box ? find("Kakemato") : 0;
  const bool boxShown = boxWindow && waitFor(
                                         [&] {
                                           return x_.viewable(boxWindow) && focusIn(boxWindow) &&
                                                  x_.stackingIndex(boxWindow) >= x_.stackingIndex(horse_);
                                         },
                                         10s);
  shot("box");
  verdict("boxes", boxShown,
          !box         ? "no score box"
          : !boxWindow ? "no box window"
                       : "the box lacks the keyboard or the top: focus " + focusName());
  checkStates("with a box");
  x_.key(kReturn);
  const auto question = game_->waitLine("msgbox\t", 20s);
  boxWindow = question ? find("Kakemato") : 0;
  const bool questionShown = boxWindow && waitFor([&] { return x_.viewable(boxWindow) && focusIn(boxWindow); }, 10s);
  verdict("boxes", question && questionShown, "the question took no keyboard: focus " + focusName());
  x_.key(kReturn);  // Yes: the opening scene again
  const bool back = waitFor([&] { return x_.pressShape(horse_) == horseShape; }, 20s);
  verdict("boxes", back, "Return on the question did not start again");
  const bool refocused = waitFor([&] { return focusIn(other_); }, 10s);
  verdict("focus", refocused, "after the boxes the keyboard is on " + focusName());
  waitFor([&] { return (faults = sceneFaults(otherArea())).empty(); }, 10s);
  verdict("sprites", faults.sprites.empty(), faults.sprites + " after the boxes");
  verdict("beside", faults.beside.empty(), faults.beside + " after the boxes");
  checkStates("after the boxes");

  // The menu, and the version dialog from it.
  auto items = openMenu();
  const auto item = [&](const std::string& text) {
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.first == text; });
    return found == items.end() ? std::optional<Rect>() : std::optional<Rect>(found->second);
  };
  const auto version = item("バージョン情報");
  const bool menuShown =
      version && waitFor([&] { return x_.pixel(version->x + 2, version->y + version->height / 2) != kBackdrop; }, 10s);
  shot("menu");
  verdict("menu", menuShown, items.empty() ? "no menu" : "the menu does not show");
  if (menuShown) {
    // Once it shows, nothing of the game comes over it: what the game does on being covered has its time.
    const xcb_window_t menu = menuWindow();
    std::string under = menu ? "" : "no menu window";
    waitFor([&] { return !(under = menu ? belowCanvas(menu) : under).empty(); }, 2s);
    if (!under.empty()) shot("menu-under");
    verdict("menu", under.empty(), "the menu: " + under);
  }
  if (version) {
    x_.press(version->x + version->width / 2, version->y + version->height / 2);
    const auto dialog = game_->waitLine("window\t", 10s);
    const xcb_window_t d = dialog ? find(fields(*dialog).at(1)) : 0;
    const bool dialogShown =
        d && waitFor(
                 [&] {
                   const Rect at = x_.geometry(d);
                   return x_.viewable(d) && x_.pixel(at.x + at.width / 2, at.y + at.height / 2) != kBackdrop;
                 },
                 10s);
    shot("version");
    if (dialogShown) {
      std::string under;
      const bool above = waitFor([&] { return (under = belowCanvas(d)).empty(); }, 10s);
      verdict("version", above, "the dialog: " + under);
    }
    const auto on = d ? x_.cardinals(d, "_NET_WM_DESKTOP") : std::vector<std::uint32_t>{};
    verdict("version", dialogShown,
            !dialog ? "no dialog"
                    : "the dialog is not shown; its desktop " + (on.empty() ? "none" : std::to_string(on[0])));
    if (dialogShown) {
      x_.press(x_.geometry(d).x + 4, x_.geometry(d).y + 4);  // the keyboard into it, as a click does
      x_.key(kReturn);
      verdict("version", waitFor([&] { return !x_.viewable(d); }, 10s), "Return did not close the dialog");
    }
  } else {
    verdict("version", false, "the menu has no version item");
  }

  // Quit, from the menu.
  items = openMenu();
  const auto exit = item("終了");
  if (exit) x_.press(exit->x + exit->width / 2, exit->y + exit->height / 2);
  const auto status = game_->wait(20s);
  verdict("quit", exit && status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
          !exit ? "no exit item" : "the game did not end");
  if (panel_ && status) checkPanels();
  return failed_ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string shots;
  bool panel = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--shots" && i + 1 < argc) {
      shots = argv[++i];
    } else if (a == "--panel") {
      panel = true;
    } else {
      std::cerr << "usage: kakemato-desktop-check [--shots DIR] [--panel]\n";
      return 2;
    }
  }
  try {
    Check check(shots, panel);
    return check.run();
  } catch (const std::exception& e) {
    std::cerr << "kakemato-desktop-check: " << e.what() << "\n";
    return 1;
  }
}
