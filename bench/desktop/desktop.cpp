/*
 * Brings up one X server per Desktop, optionally runs a desktop's session script on it, and tears
 * both down again. The constructor blocks until Xvfb has written its display number to a pipe,
 * then until the script has written "ready", and only then connects the observer; silence from
 * either ends the bench through fail. The pipe to the script's stdin stays open for as long as the
 * session should live, and the pids the script reports serve both the CPU figures and the final
 * kill.
 */
#include "bench/desktop/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <tuple>
#include <utility>

namespace deskbench {
namespace {

// Starts Xvfb on a display number of its choosing; its pid and that display.
std::pair<pid_t, std::string> startXvfb(int width, int height, const std::string& log) {
  int fds[2];
  // Made without close-on-exec, since Xvfb must inherit the write end to report through it.
  if (pipe(fds) != 0) fail("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) fail("fork failed");
  if (pid == 0) {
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
  // With our copy closed, an Xvfb that exits early can show as end of file, without waiting out
  // the 20 seconds.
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
  // Appended, not ":" + a substring: GCC 12 at -O3 takes that for an overlapping copy (-Wrestrict).
  std::string display = ":";
  // Cut at the newline: "99" and a newline become ":99".
  display.append(number, 0, number.find('\n'));
  return {pid, display};
}

}  // namespace

Desktop::Desktop(int width, int height, const std::string& log, bool rawDamage, const SessionStart& session) {
  std::tie(server_, display_) = startXvfb(width, height, log);
  if (!session.bare()) startSession(session);
  // After the desktop, so that its own windows (a compositor's) are none of the programs'.
  x_ = std::make_unique<Observer>(display_, rawDamage);
}

void Desktop::startSession(const SessionStart& s) {
  name_ = s.name;
  int in[2], out[2];
  // Kept from the programs started meanwhile on other threads: our input must end when we close it.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe failed");
  const std::string log = s.logs + "/desktop-" + s.name + display_.substr(1) + ".log";
  session_ = fork();
  if (session_ < 0) fail("fork failed");
  if (session_ == 0) {
    setsid();  // its processes are found by their session
    // dup2 leaves close-on-exec off the copies, so the script keeps its stdin and stdout through
    // the exec.
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2);
    for (int f : {in[0], in[1], out[0], out[1]}) close(f);
    setenv("DISPLAY", display_.c_str(), 1);
    execl(s.script.c_str(), s.script.c_str(), "--xtool", s.xtool.c_str(), "--logs", s.logs.c_str(), s.name.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  sessionInput_ = in[1];
  std::string text;
  bool ready = false;
  pollfd p{out[0], POLLIN, 0};
  const auto deadline = Clock::now() + 120s;
  while (!ready && Clock::now() < deadline) {
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // A read may end inside a line: whole lines are consumed and the rest waits in text for the
    // next read. "pid 812" adds 812 to started_.
    for (std::size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
      const std::string line = text.substr(0, nl);
      if (line == "ready") ready = true;
      if (line.rfind("pid ", 0) == 0) started_.push_back(std::atoi(line.c_str() + 4));
    }
  }
  close(out[0]);
  if (!ready) fail("the desktop " + s.name + " did not come up (see " + log + ")");
}

void Desktop::endSession() {
  if (session_ <= 0) return;
  close(sessionInput_);  // it stops what it started
  const auto deadline = Clock::now() + 10s;
  bool ended = false;
  while (!ended && Clock::now() < deadline) {
    ended = waitpid(session_, nullptr, WNOHANG) == session_;
    if (!ended) std::this_thread::sleep_for(20ms);  // polling its end, bounded by the deadline
  }
  // setsid made the script's pid its group's id too, so the negative pid reaches what is left of
  // that group; reported processes that moved to another group are killed one by one.
  kill(-session_, SIGKILL);
  for (pid_t p : started_) kill(p, SIGKILL);
  // Reaps a script that outlasted the 10 seconds and was ended by the SIGKILL above.
  if (!ended) waitpid(session_, nullptr, 0);
  session_ = -1;
}

std::map<pid_t, ProcessCpu> Desktop::processes() const {
  if (session_ <= 0) return {};
  return processesOf(session_, started_);
}

// A pid missing from before counts from zero, and one missing from after adds nothing: 120 ms then
// 150 adds 30, a newcomer at 12 adds 12. Any name not listed counts as the window manager.
DesktopCost Desktop::costBetween(const std::map<pid_t, ProcessCpu>& before, const std::map<pid_t, ProcessCpu>& after) {
  DesktopCost cost;
  for (const auto& [pid, p] : after) {
    const auto was = before.find(pid);
    const double ms = p.ms - (was == before.end() ? 0 : was->second.ms);
    if (p.name == "picom" || p.name == "compton")
      cost.compositorMs += ms;
    else if (p.name == "dbus-daemon" || p.name == "bash" || p.name == "cat" || p.name == "dbus-launch")
      cost.otherMs += ms;
    else
      cost.wmMs += ms;
  }
  return cost;
}

Desktop::~Desktop() {
  endSession();
  x_.reset();
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

}  // namespace deskbench
