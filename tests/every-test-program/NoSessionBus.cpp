// Linked into every test program: the tests find no desktop session bus, as the game finds none
// where the session has none (an address that no library connects to, "disabled:"). A test that
// needs a session bus starts one of its own (host/tests/support/DBusTestSupport.h). Left to
// themselves, libdbus (under SDL's video) and GLib would start a bus for the process on an X
// display without one (dbus-launch --autolaunch), which outlives it; and on a desktop the tests
// would reach the user's own services (a badge on the launchers, timers of the user's systemd).
#include <cstdlib>

namespace {

[[maybe_unused]] const bool named = setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1) == 0;

}  // namespace
