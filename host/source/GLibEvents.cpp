#include "GLibEvents.h"

#include <host/RunLoop.h>

#include <glib.h>

namespace host::glib {

namespace {

// How often GLib's events are handed out while a pump lives.
const int64_t PUMP_MICROS = 4000;
const int EVENTS_PER_TURN = 64;

int s_pumps = 0;
RunLoop::TimerId s_timer = 0;

void dispatchPendingEvents() {
  for (int i = 0; i < EVENTS_PER_TURN && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace

EventPump::EventPump() {
  if (s_pumps++ == 0) s_timer = RunLoop::main().addTimer(PUMP_MICROS, true, dispatchPendingEvents);
}

EventPump::~EventPump() {
  if (--s_pumps == 0) RunLoop::main().cancelTimer(s_timer);
}

}  // namespace host::glib
