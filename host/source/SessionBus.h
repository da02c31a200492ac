#ifndef HOST_SOURCE_SESSIONBUS_H
#define HOST_SOURCE_SESSIONBUS_H

// The desktop session's message bus as GLib and libdbus find it: at the address that
// DBUS_SESSION_BUS_ADDRESS names, else at the socket $XDG_RUNTIME_DIR/bus. Where neither is,
// both libraries would start a bus of their own on an X display (dbus-launch --autolaunch), which
// outlives the program: the core asks here before it connects, and the program tells the
// libraries, its engines' processes and the programs it starts that there is none. Private to
// host/ and its engines' modules.

#include <string>

namespace host::dbus {

// The session bus's address, or "" when the session has none.
std::string sessionBusAddress();

inline bool hasSessionBus() {
  return !sessionBusAddress().empty();
}

// Where the session has no bus, names none in the environment (DBUS_SESSION_BUS_ADDRESS
// "disabled:", which GLib's own test support uses to the same end and neither library can
// connect to), so that nobody in this process or the processes it starts launches one. Called
// at the program's start, before any thread.
void keepAbsentSessionBusAbsent();

}  // namespace host::dbus

#endif
