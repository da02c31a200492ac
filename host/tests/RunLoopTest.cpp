#include <host/Clock.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using host::ManualClock;
using host::RunLoop;
using host::ScopedClock;

// Waits (without a deadline) until another thread has queued work on the loop.
void waitForRequest(RunLoop& loop) {
  loop.waitForWork(60 * 1000000LL);
}

TEST(RunLoopTest, RunsRequestsInOrderOnItsTurnOnly) {
  RunLoop loop;
  std::string log;
  loop.perform([&] { log += "a"; });
  loop.perform([&] {
    log += "b";
    loop.perform([&] { log += "c"; });  // queued during the turn: the next turn's
  });
  EXPECT_EQ(log, "");
  EXPECT_TRUE(loop.runPending());
  EXPECT_EQ(log, "ab");
  EXPECT_TRUE(loop.runPending());
  EXPECT_EQ(log, "abc");
  EXPECT_FALSE(loop.runPending());
}

TEST(RunLoopTest, PerformAndWaitRunsAtOnceOnTheOwnerAndWaitsElsewhere) {
  RunLoop loop;
  int runs = 0;
  EXPECT_TRUE(loop.performAndWait([&] { ++runs; }, nullptr));
  EXPECT_EQ(runs, 1);

  std::thread::id ranOn;
  auto waiter = std::async(std::launch::async, [&] {
    return loop.performAndWait([&] { ranOn = std::this_thread::get_id(); }, nullptr);
  });
  waitForRequest(loop);
  loop.runPending();
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(RunLoopTest, CancelDropsQueuedRequestsOfItsTargetAndReleasesTheirWaiters) {
  RunLoop loop;
  int mine = 0, other = 0;
  auto waiter = std::async(std::launch::async, [&] { return loop.performAndWait([&] { ++mine; }, &mine); });
  waitForRequest(loop);
  loop.perform([&] { ++other; }, &other);
  loop.cancelPerforms(&mine);
  EXPECT_FALSE(waiter.get());
  loop.runPending();
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(other, 1);
}

// A request that cancels its own target (as stopping frames from inside a frame does) lets its
// waiter go at once, so the waiting thread can be joined before the request returns.
TEST(RunLoopTest, CancelFromInsideARequestReleasesItsOwnWaiter) {
  RunLoop loop;
  bool waiterResult = true;
  std::thread waiter([&] {
    waiterResult = loop.performAndWait(
        [&] {
          loop.cancelPerforms(&loop);
          waiter.join();  // would never return if the waiter still waited for this request
        },
        &loop);
  });
  waitForRequest(loop);
  loop.runPending();
  EXPECT_FALSE(waiterResult);
}

// An object that only a dropped request kept goes as the request is dropped, by a cancel or by the
// loop's end; it may cancel requests and queue others as it goes (which the loop's end drops too).
TEST(RunLoopTest, WhatADroppedRequestKeptMayCancelAndQueueAsItGoes) {
  struct Kept {
    Kept(RunLoop& loop, int& gone) : loop(loop), gone(gone) {}
    RunLoop& loop;
    int& gone;
    ~Kept() {
      loop.cancelPerforms(this);
      loop.perform([] {});
      ++gone;
    }
  };
  for (const bool loopEnds : {false, true}) {
    SCOPED_TRACE(loopEnds ? "the loop's end" : "a cancel");
    int gone = 0;
    auto loop = std::make_unique<RunLoop>();
    auto kept = std::make_shared<Kept>(*loop, gone);
    loop->perform([kept] {}, &gone);
    kept.reset();
    if (loopEnds)
      loop.reset();
    else
      loop->cancelPerforms(&gone);
    EXPECT_EQ(gone, 1);
  }
}

TEST(RunLoopTest, TimersFireWhenTheClockReachesThem) {
  ManualClock clock(1000);
  ScopedClock installed(clock);
  RunLoop loop;
  std::vector<std::string> fired;
  loop.addTimer(100, false, [&] { fired.push_back("once"); });
  const RunLoop::TimerId repeating = loop.addTimer(30, true, [&] { fired.push_back("tick"); });

  loop.runPending();
  EXPECT_TRUE(fired.empty());
  clock.advance(30);
  loop.runPending();
  EXPECT_EQ(fired, std::vector<std::string>({"tick"}));
  clock.advance(75);  // the one-shot is due, and the repeating one missed a fire: no burst
  loop.runPending();
  EXPECT_EQ(fired, std::vector<std::string>({"tick", "tick", "once"}));
  loop.cancelTimer(repeating);
  clock.advance(1000);
  EXPECT_FALSE(loop.runPending());
}

TEST(RunLoopTest, ATimerCancelledByAnEarlierOneOfTheSameTurnDoesNotFire) {
  ManualClock clock;
  ScopedClock installed(clock);
  RunLoop loop;
  RunLoop::TimerId second = 0;
  int secondFired = 0;
  loop.addTimer(10, false, [&] { loop.cancelTimer(second); });
  second = loop.addTimer(20, false, [&] { ++secondFired; });
  clock.advance(50);
  loop.runPending();
  EXPECT_EQ(secondFired, 0);
}

TEST(RunLoopTest, ARestartedTimerFiresOnlyAtItsNewTime) {
  ManualClock clock;
  ScopedClock installed(clock);
  RunLoop loop;
  int fires = 0;
  const RunLoop::TimerId timer = loop.addTimer(100, false, [&] { ++fires; });
  clock.advance(50);
  EXPECT_TRUE(loop.restartTimer(timer, 100));
  clock.advance(60);  // past the first time, before the new one
  loop.runPending();
  EXPECT_EQ(fires, 0);
  clock.advance(40);
  loop.runPending();
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(loop.restartTimer(timer, 10));  // a one-shot that fired is gone

  // Moved by an earlier timer of the same turn, when both were due.
  RunLoop::TimerId later = 0;
  loop.addTimer(10, false, [&] { loop.restartTimer(later, 100); });
  later = loop.addTimer(20, false, [&] { ++fires; });
  clock.advance(50);
  loop.runPending();
  EXPECT_EQ(fires, 1);
  clock.advance(100);
  loop.runPending();
  EXPECT_EQ(fires, 2);
}

TEST(RunLoopTest, ATimerThatMissedSeveralPeriodsFiresOnceOverSeveralTurns) {
  ManualClock clock;
  ScopedClock installed(clock);
  RunLoop loop;
  int ticks = 0;
  loop.addTimer(10, true, [&] { ++ticks; });
  clock.advance(55);  // the fires at 10, 20, 30, 40 and 50 are all late
  for (int turn = 0; turn < 5; ++turn) loop.runPending();
  EXPECT_EQ(ticks, 1);
  clock.advance(10);  // one period on: one more fire, however many turns run
  for (int turn = 0; turn < 5; ++turn) loop.runPending();
  EXPECT_EQ(ticks, 2);
}

// An interval past the end of time is the farthest time, not one long past: added, restarted
// and repeating, such a timer never comes due.
TEST(RunLoopTest, ATimerBeyondTheEndOfTimeNeverFires) {
  const int64_t FOREVER = std::numeric_limits<int64_t>::max();
  ManualClock clock(1000);
  ScopedClock installed(clock);
  RunLoop loop;
  int fires = 0;
  loop.addTimer(FOREVER, false, [&] { ++fires; });
  const RunLoop::TimerId restarted = loop.addTimer(10, false, [&] { ++fires; });
  EXPECT_TRUE(loop.restartTimer(restarted, FOREVER - 500));
  const RunLoop::TimerId repeating = loop.addTimer(FOREVER - 2000, true, [&] { ++fires; });
  loop.runPending();
  EXPECT_EQ(fires, 0);
  clock.set(FOREVER - 1000);  // the repeating timer's first fire, and its last
  loop.runPending();
  EXPECT_EQ(fires, 1);
  for (const int64_t now : {FOREVER - 1000, FOREVER - 1}) {
    clock.set(now);
    loop.runPending();
  }
  EXPECT_EQ(fires, 1);
  loop.cancelTimer(repeating);
}

TEST(RunLoopTest, WaitForWorkReturnsAtOnceWhenATimerIsDue) {
  // Due exactly now, and overdue; a wait that missed the timer would take its whole bound, a
  // minute, which no loaded machine's scheduling delay comes near.
  for (int64_t late : {0, 5}) {
    ManualClock clock;
    ScopedClock installed(clock);
    RunLoop loop;
    loop.addTimer(10, false, [] {});
    clock.advance(10 + late);
    const auto start = std::chrono::steady_clock::now();
    loop.waitForWork(60 * 1000000LL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << late;
    EXPECT_TRUE(loop.runPending());
  }
}

TEST(RunLoopTest, EndOfTurnObserversRunAfterEveryTurnInOrder) {
  RunLoop loop;
  std::string log;
  RunLoop::ObserverId second = 0;
  const RunLoop::ObserverId first = loop.addEndOfTurnObserver([&] {
    log += "1";
    loop.removeEndOfTurnObserver(second);            // removed before its turn: does not run
    loop.addEndOfTurnObserver([&] { log += "3"; });  // from the next turn on
  });
  second = loop.addEndOfTurnObserver([&] { log += "2"; });
  loop.perform([&] { log += "p"; });
  EXPECT_TRUE(loop.runPending());
  EXPECT_EQ(log, "p1");
  loop.removeEndOfTurnObserver(first);
  EXPECT_FALSE(loop.runPending());  // nothing queued: the observers run all the same
  EXPECT_EQ(log, "p13");
}

}  // namespace

namespace {

TEST(RunLoopTest, WatchedDescriptorWakesTheWaitAndRunsItsHandlerUntilCancelled) {
  RunLoop loop;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  const RunLoop::WatchId watch = loop.watchDescriptor(fds[0], RunLoop::IO_READ, [&](int fd, unsigned events) {
    EXPECT_TRUE(events & RunLoop::IO_READ);
    char byte;
    if (read(fd, &byte, 1) == 1) got += byte;
  });
  EXPECT_FALSE(loop.runPending());  // nothing to read yet
  std::thread writer([&] { ASSERT_EQ(write(fds[1], "x", 1), 1); });
  const auto start = std::chrono::steady_clock::now();
  loop.waitForWork(30 * 1000000LL);
  writer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(loop.runPending());
  EXPECT_EQ(got, "x");

  // A request posted from another thread also ends a descriptor wait.
  std::thread poster([&] { loop.perform([&] { got += "p"; }); });
  loop.waitForWork(30 * 1000000LL);
  poster.join();
  loop.runPending();
  EXPECT_EQ(got, "xp");
  // The wake is spent once it has ended a wait (one left from work already run ends one more): a
  // later wait with nothing to do lasts its time.
  loop.waitForWork(50 * 1000);
  const auto idleStart = std::chrono::steady_clock::now();
  loop.waitForWork(50 * 1000);
  EXPECT_GE(std::chrono::steady_clock::now() - idleStart, std::chrono::milliseconds(40));

  loop.cancelWatch(watch);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  EXPECT_FALSE(loop.runPending());
  EXPECT_EQ(got, "xp");
  close(fds[0]);
  close(fds[1]);
}

// A watch's events change in place, between polls, and only that watch's.
TEST(RunLoopTest, AChangedWatchIsPolledForItsNewEvents) {
  RunLoop loop;
  int idle[2], writable[2];
  ASSERT_EQ(pipe(idle), 0);
  ASSERT_EQ(pipe(writable), 0);
  std::string ran;
  loop.watchDescriptor(idle[0], RunLoop::IO_READ, [&](int, unsigned) { ran += "r"; });
  const RunLoop::WatchId writer = loop.watchDescriptor(
      writable[1], 0, [&](int, unsigned events) { ran += events & RunLoop::IO_WRITE ? "w" : "?"; });
  EXPECT_FALSE(loop.runPending());
  loop.changeWatch(writer, RunLoop::IO_WRITE);
  EXPECT_TRUE(loop.runPending());
  loop.changeWatch(writer, 0);
  EXPECT_FALSE(loop.runPending());
  // One added after a poll is polled too.
  int readable[2];
  ASSERT_EQ(pipe(readable), 0);
  ASSERT_EQ(write(readable[1], "x", 1), 1);
  loop.watchDescriptor(readable[0], RunLoop::IO_READ, [&](int, unsigned) { ran += "n"; });
  EXPECT_TRUE(loop.runPending());
  EXPECT_EQ(ran, "wn");
  for (int fd : {idle[0], idle[1], writable[0], writable[1], readable[0], readable[1]}) close(fd);
}

}  // namespace
