// GLib's contexts on the main run loop: a pump hands out the events of the default context or of a
// context of its owner's, and pumps may come and go from inside the events they hand out.
#include "HostTestSupport.h"

#include "../source/GLibEvents.h"

#include <host/Clock.h>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

using host::glib::EventPump;

// Adds a source to context that records, on each dispatch, its name and whether context was then
// the thread's default.
void addIdle(GMainContext* context, std::vector<std::string>& log, std::string name) {
  struct Record {
    GMainContext* context;
    std::vector<std::string>* log;
    std::string name;
  };
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) {
        const auto* record = static_cast<Record*>(data);
        GMainContext* threadDefault = g_main_context_get_thread_default();  // null: the global one
        const bool isDefault = (threadDefault ? threadDefault : g_main_context_default()) == record->context;
        record->log->push_back(record->name + (isDefault ? "" : " (not the default)"));
        return G_SOURCE_REMOVE;
      },
      new Record{context, &log, std::move(name)}, [](gpointer data) { delete static_cast<Record*>(data); });
  g_source_attach(idle, context);
  g_source_unref(idle);
}

TEST(GLibEventsTest, PumpsHandOutTheirContextsOnTheRunLoopWhileTheyLive) {
  GMainContext* own = g_main_context_new();
  std::vector<std::string> log;
  {
    EventPump ownPump(own);
    EventPump defaultPump;
    addIdle(own, log, "own");
    addIdle(g_main_context_default(), log, "default");
    EXPECT_TRUE(hosttest::runUntil([&] { return log.size() == 2; }));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"own", "default"}));
  // With no pump left the loop leaves GLib alone.
  addIdle(own, log, "late");
  for (int turn = 0; turn < 3; ++turn) host::RunLoop::main().runPending();
  EXPECT_EQ(log.size(), 2u);
  g_main_context_iteration(own, FALSE);
  g_main_context_unref(own);
}

// As a reading does when its last call comes back: the pump of a context ends inside one of its
// events, and another starts there; the context's later events wait for a pump.
TEST(GLibEventsTest, APumpMayEndAndAnotherStartInsideAnEventItHandsOut) {
  GMainContext* first = g_main_context_new();
  GMainContext* second = g_main_context_new();
  std::optional<EventPump> firstPump(first);
  std::optional<EventPump> secondPump;
  struct Switch {
    std::optional<EventPump>* end;
    std::optional<EventPump>* start;
    GMainContext* context;
  } change{&firstPump, &secondPump, second};
  g_main_context_invoke(
      first,
      [](gpointer data) {
        auto* change = static_cast<Switch*>(data);
        change->end->reset();
        change->start->emplace(change->context);
        return G_SOURCE_REMOVE;
      },
      &change);
  std::vector<std::string> log;
  addIdle(second, log, "second");
  EXPECT_TRUE(hosttest::runUntil([&] { return !log.empty(); }));
  EXPECT_FALSE(firstPump);
  EXPECT_EQ(log, std::vector<std::string>{"second"});
  secondPump.reset();
  g_main_context_unref(second);
  g_main_context_unref(first);
}

// A pump leaves the run loop nothing due while its context has nothing to hand out: the loop then
// sleeps until the context has something. A source added from another thread wakes a wait that has
// no end of its own; a timeout of the context's is a timer of the loop.
TEST(GLibEventsTest, APumpWakesTheRunLoopOnlyWhenItsContextHasSomethingToHandOut) {
  host::RunLoop& loop = host::RunLoop::main();
  const int64_t untilWork = std::numeric_limits<int64_t>::max();
  std::vector<std::string> log;
  {
    EventPump pump;
    loop.runPending();
    EXPECT_FALSE(loop.nextTimerTime()) << "the loop would wake for nothing";

    std::thread([&log] { addIdle(g_main_context_default(), log, "from another thread"); }).join();
    while (log.empty()) {
      loop.waitForWork(untilWork);
      loop.runPending();
    }
    EXPECT_FALSE(loop.nextTimerTime());

    g_timeout_add(
        20,
        +[](gpointer log) {
          static_cast<std::vector<std::string>*>(log)->push_back("timeout");
          return gboolean(G_SOURCE_REMOVE);
        },
        &log);
    loop.runPending();
    const std::optional<int64_t> due = loop.nextTimerTime();
    ASSERT_TRUE(due);
    EXPECT_LE(*due - host::Clock::now(), 20000);
    while (log.size() < 2) {
      loop.waitForWork(untilWork);
      loop.runPending();
    }
  }
  EXPECT_EQ(log, (std::vector<std::string>{"from another thread", "timeout"}));
}

}  // namespace
