// Runs a program under test in a process of its own and reads what it says,
// line by line, with a timeout for every wait: a generous one, since a wait
// costs nothing when the line comes at once and a busy machine may be slow.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace xtest {

using namespace std::chrono_literals;

// A line of the program's output split at its tabs.
std::vector<std::string> fields(const std::string& line);

class Program {
 public:
  // environment: "NAME=value" sets, "NAME" alone unsets, on top of ours.
  Program(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});
  ~Program();  // kills it when it still runs
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The next line on its standard output; nullopt when the time is up or it closed.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 20s);
  // Reads lines up to the first that starts with prefix and returns it.
  std::optional<std::string> waitLine(const std::string& prefix, std::chrono::milliseconds timeout = 20s);
  // Every line read so far.
  const std::vector<std::string>& seen() const { return seen_; }
  // The exit status (as waitpid gives it) once it has ended; nullopt when it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout = 20s);
  // What it wrote on its standard error, once it has ended.
  const std::string& errors() const { return errors_; }

 private:
  void drainErrors();

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
  std::string errors_;
  std::vector<std::string> seen_;
  std::optional<int> status_;
};

}  // namespace xtest
