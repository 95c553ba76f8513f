/*
 * Runs a program as a child process with its standard output and errors on pipes, for a test to
 * follow. Output is gathered in pending_ and handed out line by line, while errors are collected
 * during wait. status_ is set once the child has been reaped, and from then on pid_ must not be
 * signalled or waited for.
 */
#include "tests/x11/program.h"
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xtest {

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '\t')) out.push_back(f);
  return out;
}

Program::Program(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& change : environment) {
    // "NAME=value" replaces a variable and a bare "NAME" removes it. The "=" in the comparison
    // keeps LANG from matching LANGUAGE.
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  int out[2], err[2];
  // The pipe ends close by themselves on exec. The copies dup2 makes on 1 and 2 don't carry the
  // flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envs.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envs.push_back(nullptr);
    execve(args[0], args.data(), envs.data());
    // Leaves without running the exit handlers the child inherited from the test.
    std::_Exit(127);
  }
  // While the parent held a write end, reading would never reach the end of the output.
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // Lets drainErrors stop at an empty pipe instead of blocking.
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

Program::~Program() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

std::optional<std::string> Program::line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Text already held is looked at before the clock, so even a timeout of 0 can return a line.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string text = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      seen_.push_back(text);
      return text;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms || out_ < 0) return std::nullopt;
    pollfd fd{out_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      close(out_);
      // Marks the end of output; the next turn returns nothing unless a whole line is held.
      out_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> Program::waitLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Lines that don't match are used up, though seen_ keeps them.
    auto next = line(std::max(left, 0ms));
    if (!next) return std::nullopt;
    if (next->compare(0, prefix.size(), prefix) == 0) return next;
  }
}

void Program::drainErrors() {
  char buffer[4096];
  ssize_t n;
  while (err_ >= 0 && (n = read(err_, buffer, sizeof buffer)) > 0) errors_.append(buffer, static_cast<std::size_t>(n));
}

std::optional<int> Program::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    // Emptied on every turn, or a child with much to say would block on a full pipe and never
    // exit.
    drainErrors();
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // This is waitpid's raw status, not the exit code.
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  // Picks up what was written between the last drain and the exit.
  drainErrors();
  return status_;
}

}  // namespace xtest
