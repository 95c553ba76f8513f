// What the kernel counts of a process, read from /proc.
#pragma once

#include <sys/types.h>

#include <string>

namespace deskbench {

// The time a process ran, all its threads, in ms.
double cpuMs(pid_t pid);
// A field of /proc/PID/status in kB.
double statusKb(pid_t pid, const std::string& field);
// The times a process's threads went to sleep or were put off the CPU: each
// wake-up of an idle program ends in one.
long contextSwitches(pid_t pid);
// This machine's CPU, as /proc/cpuinfo names it.
std::string cpuModel();

}  // namespace deskbench
