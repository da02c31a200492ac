#ifndef HOST_SOURCE_GLIBEVENTS_H
#define HOST_SOURCE_GLIBEVENTS_H

// GLib's default main context on the main run loop, private to host's core: the web engine's events
// and the replies and signals of the desktop services (GDBus) are handed out there, on the main
// thread, while anything that needs them holds a pump.

#include <host/Log.h>

#include <exception>

namespace host::glib {

// While at least one lives, the main run loop hands out GLib's pending events every few
// milliseconds, a bounded number at a time so that a busy source cannot starve the loop. Main
// thread only.
class EventPump {
 public:
  EventPump();
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;
};

// Runs body and writes what it throws to the log as "service: where: reason": nothing thrown may
// cross GLib's C callbacks.
template <typename Body>
void guarded(const char* service, const char* where, Body body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    log("%s: %s: %s", service, where, e.what());
  } catch (...) {
    log("%s: %s failed", service, where);
  }
}

}  // namespace host::glib

#endif
