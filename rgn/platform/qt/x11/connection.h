// Qt's connection to the X server, as the rest of the back end knows it: a
// handle for the classes of x11/, which alone see what it is.
#pragma once

namespace platform::qt::x11 {

class Connection;

// Qt's own, or nullptr when Qt does not run on X.
Connection* qtConnection();
// Sends every request made so far.
void flush(Connection& connection);
// Whether the X server named by DISPLAY takes a connection, tried apart from Qt's.
bool displayAccepts();

}  // namespace platform::qt::x11
