// A desktop of the bench's own: an Xvfb server, without a window manager, and
// the bench's observer on it. Each run starts its programs on one and measures
// them and the server through it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "bench/desktop/observer.h"

namespace deskbench {

class Desktop {
 public:
  // Starts the server, its output into log, and connects the observer.
  Desktop(int width, int height, const std::string& log, bool rawDamage);
  ~Desktop();  // ends the server
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  const std::string& display() const { return display_; }
  pid_t server() const { return server_; }
  Observer& x() { return *x_; }

 private:
  pid_t server_ = -1;
  std::string display_;
  std::unique_ptr<Observer> x_;
};

}  // namespace deskbench
