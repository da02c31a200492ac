#ifndef HOST_SOURCE_GLIBEVENTS_H
#define HOST_SOURCE_GLIBEVENTS_H

// GLib's main contexts on the main run loop, private to host's core and its engine modules: the
// web engine's events, the replies and signals of the desktop services (GDBus) and the address
// books' readings are handed out there, on the main thread, while anything that needs them holds
// a pump.

#include <host/Log.h>

#include <glib.h>

#include <exception>

namespace host::glib {

// While at least one lives, the main run loop hands out the events of the contexts pumped as they
// come, a bounded number at a time so that a busy source cannot starve the loop: it watches what
// they wait for (their descriptors, their nearest timeout) and sleeps meanwhile. A pump pumps
// GLib's default context, or a context of its owner's own, which it keeps while it lives; the main
// thread holds a pumped context, so that a source added from another thread wakes the loop. Main
// thread only.
class EventPump {
 public:
  explicit EventPump(GMainContext* context = nullptr);
  ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

 private:
  GMainContext* m_context;  // null for the default context
};

// Hands out a pump's turn of context's pending events (the default context's when null), with
// context the thread's default meanwhile; with wait, first waits until one is ready.
void dispatchEvents(GMainContext* context, bool wait);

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
