// A desktop of the bench's own: an Xvfb server, with no window manager or with one of the
// desktops of scripts/desktops started on it (by scripts/desktop-session), and the bench's
// observer on it. Each run starts its programs on one and measures them, the server and the
// desktop's processes through it.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/desktop/observer.h"
#include "bench/desktop/proc.h"

namespace deskbench {

// How a desktop is started: name is a file of scripts/desktops ("none" or empty: no window
// manager), script scripts/desktop-session, xtool the tool it waits with, logs its logs' directory.
struct SessionStart {
  std::string name, script, xtool, logs;
  bool bare() const { return name.empty() || name == "none"; }
};

// What the desktop's processes ran over some time, ms: the window manager (with its compositor
// when it is one program), a compositor of its own (picom), and the rest (the session bus).
struct DesktopCost {
  double wmMs = 0, compositorMs = 0, otherMs = 0;
};

class Desktop {
 public:
  // Starts the server, its output into log, then the desktop, and connects the observer.
  Desktop(int width, int height, const std::string& log, bool rawDamage, const SessionStart& session = {});
  ~Desktop();  // ends the desktop, then the server
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  const std::string& display() const { return display_; }
  const std::string& name() const { return name_; }
  pid_t server() const { return server_; }
  Observer& x() { return *x_; }

  // The desktop's processes now, and what they ran from one such look to another.
  std::map<pid_t, ProcessCpu> processes() const;
  static DesktopCost costBetween(const std::map<pid_t, ProcessCpu>& before, const std::map<pid_t, ProcessCpu>& after);

 private:
  void startSession(const SessionStart& s);
  void endSession();

  pid_t server_ = -1;
  std::string display_, name_ = "none";
  pid_t session_ = -1;  // scripts/desktop-session, leading a session of its own
  int sessionInput_ = -1;
  std::vector<pid_t> started_;  // what it told it started (a session bus leaves its session)
  std::unique_ptr<Observer> x_;
};

}  // namespace deskbench
