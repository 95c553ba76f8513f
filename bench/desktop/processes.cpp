/*
 * Starts programs with fork and exec and ends them with signals. Both ways of ending also wait for
 * the process, so that it is not left as a zombie. stop ends the one child that spawn gave out;
 * stopChildren needs no record and finds this process's children in /proc.
 */
#include "bench/desktop/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace deskbench {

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
    // Reached only if execv fails; _exit ends the copy without running the bench's own exit
    // handlers or flushing its buffers a second time.
    _exit(127);
  }
  return c;
}

void stopChildren() {
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The fields after the command's closing parenthesis: state, then the parent's pid.
    const std::size_t close = line.rfind(')');
    // The last parenthesis is the one to go by, as a command's name may hold some itself.
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    if (!(rest >> state >> parent) || parent != self) continue;
    const pid_t child = std::stoi(name);
    // A desktop's session leads a process group of its own: all of it goes.
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

void stop(Child& c) {
  // kill would take -1 for every process it may signal and 0 for our own group. stop leaves -1
  // behind, so a second call does nothing.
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

}  // namespace deskbench
