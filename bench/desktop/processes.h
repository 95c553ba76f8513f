// The programs the bench starts on its X servers, and their end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "bench/desktop/deskbench.h"

namespace deskbench {

struct Child {
  pid_t pid = -1;
  Clock::time_point started;
};

// Starts argv (a path, then its arguments) on that display, its output appended to log.
Child spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& runtime,
            const std::string& log);
// Ends a child we started: TERM, then KILL if it has not gone within two seconds.
void stop(Child& c);

}  // namespace deskbench
