#include "bench/desktop/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tuple>
#include <utility>

namespace deskbench {
namespace {

// Starts Xvfb on a display number of its choosing; its pid and that display.
std::pair<pid_t, std::string> startXvfb(int width, int height, const std::string& log) {
  int fds[2];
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
  display.append(number, 0, number.find('\n'));
  return {pid, display};
}

}  // namespace

Desktop::Desktop(int width, int height, const std::string& log, bool rawDamage) {
  std::tie(server_, display_) = startXvfb(width, height, log);
  x_ = std::make_unique<Observer>(display_, rawDamage);
}

Desktop::~Desktop() {
  x_.reset();
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

}  // namespace deskbench
