// Linked into every test program: where its environment names no session bus, the program finds
// none, as the game finds none where the session has none (an address that no library connects
// to, "disabled:"). A test that needs a session bus starts one of its own
// (host/tests/support/DBusTestSupport.h), and the test programs it starts find that one. Left to
// themselves, libdbus (under SDL's video) and GLib would start a bus for the process on an X
// display without one (dbus-launch --autolaunch), which outlives it.
#include <cstdlib>

namespace {

bool nameABus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return (address && *address) || setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;
}

[[maybe_unused]] const bool named = nameABus();

}  // namespace
