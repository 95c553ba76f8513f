// What the kernel counts of a process, read from /proc.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace deskbench {

// The time a process ran, all its threads, in ms.
double cpuMs(pid_t pid);
// A field of /proc/PID/status in kB.
double statusKb(pid_t pid, const std::string& field);
// The times a process's threads went to sleep or were put off the CPU: each
// wake-up of an idle program ends in one.
long contextSwitches(pid_t pid);
// The processes of a desktop, with what each has run (ms) and its name: those of the session
// `session` leads, those in `also`, and their descendants.
struct ProcessCpu {
  std::string name;
  double ms = 0;
};
std::map<pid_t, ProcessCpu> processesOf(pid_t session, const std::vector<pid_t>& also);
// This machine's CPU, as /proc/cpuinfo names it.
std::string cpuModel();

}  // namespace deskbench
