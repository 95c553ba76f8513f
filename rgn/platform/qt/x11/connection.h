// Qt's connection to the X server, as the rest of the back end knows it: a
// handle for the classes of x11/, which alone see what it is.
#pragma once

#include <memory>

namespace platform::qt::x11 {

class Connection;

// Qt's own, or nullptr when Qt does not run on X.
Connection* qtConnection();
// Sends every request made so far.
void flush(Connection& connection);
// A connection apart from Qt's to the X server named by DISPLAY, or nullptr
// when it takes none. Kept open until Qt's own is: an X server with no other
// client resets, or ends, when the last one closes.
class Probe;
struct ProbeEnd {
  void operator()(Probe* probe) const;
};
std::unique_ptr<Probe, ProbeEnd> probeDisplay();

}  // namespace platform::qt::x11
