#include "bench/desktop/proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace deskbench {
namespace {

// A file of /proc whole; what was read before an error, or nothing, when its process ended
// meanwhile (a read then fails, which a stream's buffer would throw through an iterator).
std::string readProc(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

}  // namespace

// The scheduler's nanoseconds, since user plus system time comes in 10 ms
// steps, as much as a tenth of what a program takes in a run.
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
  const std::string text = readProc("/proc/" + std::to_string(pid) + "/stat");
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

double statusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1);
  }
  return 0;
}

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

std::map<pid_t, ProcessCpu> processesOf(pid_t session, const std::vector<pid_t>& also) {
  struct Stat {
    std::string name;
    pid_t parent, session;
  };
  std::map<pid_t, Stat> all;
  if (DIR* dir = opendir("/proc")) {
    while (const dirent* e = readdir(dir)) {
      const pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      const std::string text = readProc("/proc/" + std::to_string(pid) + "/stat");
      const auto open = text.find('('), close = text.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 2));
      std::string state;
      pid_t parent = 0, group = 0, sid = 0;
      if (!(fields >> state >> parent >> group >> sid)) continue;
      all[pid] = {text.substr(open + 1, close - open - 1), parent, sid};
    }
    closedir(dir);
  }
  std::map<pid_t, ProcessCpu> found;
  const auto belongs = [&](pid_t pid, const Stat& st) {
    return st.session == session || std::find(also.begin(), also.end(), pid) != also.end() ||
           found.count(st.parent) > 0;
  };
  // Until no descendant is left to add.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, st] : all) {
      if (found.count(pid) || !belongs(pid, st)) continue;
      found[pid] = {st.name, cpuMs(pid)};
      grew = true;
    }
  }
  return found;
}

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown CPU";
}

}  // namespace deskbench
