#include "GLibEvents.h"

#include <host/RunLoop.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace host::glib {

namespace {

const int EVENTS_PER_TURN = 64;
// A context that cannot be asked what it waits for (another thread holds it, or a dispatch is under
// way) is looked at again this often meanwhile.
const int64_t BUSY_CONTEXT_MICROS = 4000;

// What the pumped contexts wait for, as the main run loop watches it: their descriptors, and a
// timer for the nearest of their timeouts. Each context is held by the main thread while pumped,
// so that a source added from another thread wakes the loop through the context's own descriptor.
struct Pumped {
  GMainContext* context;  // null for the default context
  int pumps;
  bool owned;  // acquired by the main thread
};
std::vector<Pumped> s_pumped;
struct Watch {
  int fd;
  unsigned events;
  RunLoop::WatchId id;
};
std::vector<Watch> s_watches;
RunLoop::TimerId s_timer = 0;
RunLoop::ObserverId s_observer = 0;
std::vector<GPollFD> s_fds;  // room for the contexts' queries
// Set as the process exits, before the main run loop goes: a pump that goes later (one an object
// of the process's own keeps) leaves the loop alone.
bool s_exiting = false;

GMainContext* held(GMainContext* context) {
  return context ? g_main_context_ref(context) : nullptr;
}

void release(GMainContext* context) {
  if (context) g_main_context_unref(context);
}

void dispatchPumpedEvents();

// The descriptors GLib polls for, as the run loop's events.
unsigned loopEvents(gushort events) {
  return ((events & (G_IO_IN | G_IO_PRI)) ? unsigned(RunLoop::IO_READ) : 0u) |
         ((events & G_IO_OUT) ? unsigned(RunLoop::IO_WRITE) : 0u);
}

// Adds what context waits for to wanted (descriptors and their events) and answers its timeout in
// milliseconds (-1: none).
int query(Pumped& pumped, std::vector<Watch>& wanted) {
  GMainContext* context = pumped.context ? pumped.context : g_main_context_default();
  if (!pumped.owned) pumped.owned = g_main_context_acquire(context);
  if (!pumped.owned) return int(BUSY_CONTEXT_MICROS / 1000);
  gint priority = 0;
  if (g_main_context_prepare(context, &priority)) return 0;
  gint timeout = -1;
  gint count = g_main_context_query(context, priority, &timeout, s_fds.data(), gint(s_fds.size()));
  if (count > gint(s_fds.size())) {
    s_fds.resize(size_t(count));
    count = g_main_context_query(context, priority, &timeout, s_fds.data(), count);
  }
  for (gint i = 0; i < count; ++i) {
    const unsigned events = loopEvents(s_fds[size_t(i)].events);
    const auto same = std::find_if(wanted.begin(), wanted.end(),
                                   [&](const Watch& w) { return w.fd == s_fds[size_t(i)].fd; });
    if (same != wanted.end())
      same->events |= events;
    else
      wanted.push_back({s_fds[size_t(i)].fd, events, 0});
  }
  return timeout;
}

// The run loop's watches become those wanted: kept, changed, added or cancelled.
void watch(std::vector<Watch>& wanted) {
  RunLoop& loop = RunLoop::main();
  for (const Watch& old : s_watches) {
    const auto kept =
        std::find_if(wanted.begin(), wanted.end(), [&](const Watch& w) { return w.fd == old.fd; });
    if (kept == wanted.end()) {
      loop.cancelWatch(old.id);
      continue;
    }
    kept->id = old.id;
    if (kept->events != old.events) loop.changeWatch(old.id, kept->events);
  }
  for (Watch& each : wanted) {
    if (!each.id)
      each.id = loop.watchDescriptor(each.fd, each.events, [](int, unsigned) { dispatchPumpedEvents(); });
  }
  s_watches.swap(wanted);
}

// At the end of every turn of the main run loop (the turn may have added sources), the loop is set
// to wake when a pumped context has something to hand out.
void listen() {
  RunLoop& loop = RunLoop::main();
  // A turn run from inside a source's dispatch cannot ask the contexts (preparing one there would
  // drop the rest of the dispatch under way): until a turn can, they are looked at every few
  // milliseconds.
  int timeout = int(BUSY_CONTEXT_MICROS / 1000);
  if (!g_main_current_source()) {
    std::vector<Watch> wanted;
    timeout = -1;
    for (Pumped& pumped : s_pumped) {
      const int next = query(pumped, wanted);
      if (next >= 0) timeout = timeout < 0 ? next : std::min(timeout, next);
    }
    watch(wanted);
  }
  if (s_timer) loop.cancelTimer(s_timer);
  s_timer = timeout < 0 ? 0 : loop.addTimer(int64_t(timeout) * 1000, false, [] {
    s_timer = 0;
    dispatchPumpedEvents();
  });
}

void stopListening() {
  if (s_exiting) return;
  RunLoop& loop = RunLoop::main();
  for (const Watch& each : s_watches) loop.cancelWatch(each.id);
  s_watches.clear();
  if (s_timer) loop.cancelTimer(s_timer);
  s_timer = 0;
  loop.removeEndOfTurnObserver(s_observer);
  s_observer = 0;
}

// An event may end a pump or start one: the turn hands out the contexts pumped as it began, each
// held until its events are out.
void dispatchPumpedEvents() {
  std::vector<GMainContext*> contexts;
  for (const Pumped& pumped : s_pumped) contexts.push_back(held(pumped.context));
  for (GMainContext* context : contexts) {
    dispatchEvents(context, false);
    release(context);
  }
}

}  // namespace

EventPump::EventPump(GMainContext* context) : m_context(held(context)) {
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    RunLoop::main();  // made first, so that the hook runs before it goes
    std::atexit([] { s_exiting = true; });
  });
  const auto found =
      std::find_if(s_pumped.begin(), s_pumped.end(), [&](const Pumped& p) { return p.context == m_context; });
  if (found != s_pumped.end()) {
    ++found->pumps;
    return;
  }
  s_pumped.push_back({held(m_context), 1, false});
  if (!s_observer) s_observer = RunLoop::main().addEndOfTurnObserver(listen);
}

EventPump::~EventPump() {
  const auto found =
      std::find_if(s_pumped.begin(), s_pumped.end(), [&](const Pumped& p) { return p.context == m_context; });
  if (--found->pumps == 0) {
    if (found->owned) g_main_context_release(found->context ? found->context : g_main_context_default());
    release(found->context);
    s_pumped.erase(found);
    if (s_pumped.empty()) stopListening();
  }
  release(m_context);
}

void dispatchEvents(GMainContext* context, bool wait) {
  if (context) g_main_context_push_thread_default(context);
  for (int i = 0; i < EVENTS_PER_TURN && g_main_context_iteration(context, wait && i == 0); ++i) {
  }
  if (context) g_main_context_pop_thread_default(context);
}

}  // namespace host::glib
