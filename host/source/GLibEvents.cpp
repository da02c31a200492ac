#include "GLibEvents.h"

#include <host/RunLoop.h>

#include <algorithm>
#include <vector>

namespace host::glib {

namespace {

// How often the contexts' events are handed out while a pump lives.
const int64_t PUMP_MICROS = 4000;
const int EVENTS_PER_TURN = 64;

std::vector<GMainContext*> s_pumped;  // one entry a pump
RunLoop::TimerId s_timer = 0;

GMainContext* held(GMainContext* context) {
  return context ? g_main_context_ref(context) : nullptr;
}

void release(GMainContext* context) {
  if (context) g_main_context_unref(context);
}

// An event may end a pump or start one: the turn hands out the contexts pumped as it began, each
// held until its events are out.
void dispatchPumpedEvents() {
  std::vector<GMainContext*> contexts;
  for (GMainContext* context : s_pumped) {
    if (std::find(contexts.begin(), contexts.end(), context) == contexts.end())
      contexts.push_back(held(context));
  }
  for (GMainContext* context : contexts) {
    dispatchEvents(context, false);
    release(context);
  }
}

}  // namespace

EventPump::EventPump(GMainContext* context) : m_context(held(context)) {
  s_pumped.push_back(m_context);
  if (s_pumped.size() == 1) s_timer = RunLoop::main().addTimer(PUMP_MICROS, true, dispatchPumpedEvents);
}

EventPump::~EventPump() {
  s_pumped.erase(std::find(s_pumped.begin(), s_pumped.end(), m_context));
  if (s_pumped.empty()) RunLoop::main().cancelTimer(s_timer);
  release(m_context);
}

void dispatchEvents(GMainContext* context, bool wait) {
  if (context) g_main_context_push_thread_default(context);
  for (int i = 0; i < EVENTS_PER_TURN && g_main_context_iteration(context, wait && i == 0); ++i) {
  }
  if (context) g_main_context_pop_thread_default(context);
}

}  // namespace host::glib
