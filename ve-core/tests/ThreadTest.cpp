/*
 * Checks the engine's Mutex, Functor and Thread, using standard-library primitives to control the
 * timing. A member function is bound in a Func1, wrapped in a Functor and given to a Thread, whose
 * second constructor argument says whether its destructor waits for the body to end. Gate holds a
 * worker at a known point, so the assertions about unfinished threads do not rely on sleeps. The
 * workers use objects on the test's stack, so a test has to see its worker finish before it
 * returns.
 */
#include <lang/Exception.h>
#include <lang/Functor.h>
#include <lang/Mutex.h>
#include <lang/Ptr.h>
#include <lang/Thread.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using lang::Func1;
using lang::Functor;
using lang::Mutex;
using lang::Ptr;
using lang::Thread;

namespace {

// Runs target's member fn on a joining thread and waits for it to end.
template <class T>
void runOnThread(T* target, void (T::*fn)()) {
  // The wait happens at the closing brace: the last reference goes there and the joining
  // destructor blocks until fn has returned.
  Ptr<Thread> thread = new Thread(Functor(new Func1<T>(target, fn)), true);
}

struct LockProbe {
  Mutex mutex;
  bool acquired = false;

  void probe() {
    acquired = mutex.tryLock();
    // Releases at once and on the thread that took the lock, so a probe leaves the mutex as it
    // found it.
    if (acquired) mutex.unlock();
  }
};

bool tryLockFromAnotherThread(const Mutex& mutex) {
  // The probe holds a copy of the mutex, which works because copies share one lock. Its result is
  // read only after the join, so it needs no lock of its own.
  LockProbe probe{mutex};
  runOnThread(&probe, &LockProbe::probe);
  return probe.acquired;
}

// A worker that blocks until the test opens the gate, so the test controls when it finishes.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool finished = false;

  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a gate opened before the worker gets here, as well as spurious wakeups.
    changed.wait(lock, [this] { return open; });
    finished = true;
    // One condition variable serves both flags, so everyone is woken and each waiter checks its
    // own condition again.
    changed.notify_all();
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool isFinished() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }
  void waitUntilFinished() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return finished; });
  }
};

TEST(MutexTest, IsRecursiveAndExcludesOtherThreads) {
  Mutex mutex;
  mutex.lock();
  mutex.lock();
  // A successful tryLock counts as a third lock, hence the three unlocks below before another
  // thread can get in.
  EXPECT_TRUE(mutex.tryLock());
  EXPECT_FALSE(tryLockFromAnotherThread(mutex));
  mutex.unlock();
  mutex.unlock();
  EXPECT_FALSE(tryLockFromAnotherThread(mutex));  // still held once
  mutex.unlock();
  EXPECT_TRUE(tryLockFromAnotherThread(mutex));
}

TEST(MutexTest, CopiesShareTheMutex) {
  Mutex original;
  Mutex copy = original;
  original.lock();
  EXPECT_FALSE(tryLockFromAnotherThread(copy));
  original.unlock();
  EXPECT_TRUE(tryLockFromAnotherThread(copy));
}

struct Counter {
  Mutex mutex;
  int value = 0;

  void addMany() {
    for (int i = 0; i < 100000; ++i) {
      mutex.lock();
      // Not atomic: without the lock the two threads would lose increments and the total would
      // fall short of 200000.
      ++value;
      mutex.unlock();
    }
  }
};

TEST(MutexTest, LockSerialisesUpdates) {
  Counter counter;
  {
    // The worker is joined at the end of this block, so the total is read after both loops have
    // finished.
    Ptr<Thread> worker = new Thread(Functor(new Func1<Counter>(&counter, &Counter::addMany)), true);
    counter.addMany();
  }
  EXPECT_EQ(200000, counter.value);
}

struct Recorder {
  int calls = 0;
  void call() { ++calls; }
};

TEST(FunctorTest, CopiesCloneTheBinding) {
  Recorder recorder;
  Functor copy(new Func1<Recorder>(&recorder, &Recorder::call));
  {
    Functor original(new Func1<Recorder>(&recorder, &Recorder::call));
    original();
    // The original is destroyed right after this, so the copy must own a binding of its own. The
    // three calls come from the original, the copy and a temporary made from the copy.
    copy = original;
  }
  copy();
  Functor{copy}();
  EXPECT_EQ(3, recorder.calls);
}

TEST(ThreadTest, JoiningDestructorWaitsAndCallerFunctorMayGoAtOnce) {
  Gate gate;
  Ptr<Thread> thread;
  {
    Functor body(new Func1<Gate>(&gate, &Gate::run));
    thread = new Thread(body, true);
  }  // the thread runs its own copy
  EXPECT_FALSE(gate.isFinished());
  // The gate has to open before the reference is dropped, or the joining destructor would wait
  // forever.
  gate.openGate();
  thread = nullptr;
  EXPECT_TRUE(gate.isFinished());
}

TEST(ThreadTest, NonJoiningDestructorReturnsAtOnce) {
  Gate gate;
  Ptr<Thread> thread = new Thread(Functor(new Func1<Gate>(&gate, &Gate::run)), false);
  // Released on a helper thread, so that a destructor that waits for the blocked thread fails the
  // test within the bound instead of hanging it; the gate then opens either way.
  auto released = std::async(std::launch::async, [&] { thread = nullptr; });
  const bool returned = released.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // The gate is still shut, so the worker cannot have ended: if the destructor has returned, it
  // did so without waiting.
  EXPECT_FALSE(gate.isFinished());
  gate.openGate();
  released.get();
  EXPECT_TRUE(returned) << "the destructor waited for the thread";
  // Nothing joins this thread, and it still uses the gate on this stack, so the test must wait
  // here before leaving.
  gate.waitUntilFinished();
  EXPECT_TRUE(gate.isFinished());
}

struct Thrower {
  std::atomic<int> runs{0};

  void throwEngineError() {
    ++runs;
    lang::throwError(lang::Exception(lang::Format("worker failed")));
  }
  void throwAnything() {
    ++runs;
    // An int is neither an engine nor a standard exception, so only a catch-all in the thread can
    // stop it from ending the process.
    throw 42;
  }
};

TEST(ThreadTest, ExceptionsEndTheThreadQuietly) {
  Thrower thrower;
  runOnThread(&thrower, &Thrower::throwEngineError);
  runOnThread(&thrower, &Thrower::throwAnything);
  EXPECT_EQ(2, thrower.runs);
}

TEST(ThreadTest, RefusedPriorityLeavesTheThreadRunning) {
  Gate gate;
  Ptr<Thread> thread = new Thread(Functor(new Func1<Gate>(&gate, &Gate::run)), true);
  const int priority = thread->priority();
  // Setting the value the thread already has must succeed under whichever scheduler runs the test.
  EXPECT_TRUE(thread->setPriority(priority));
  if (sched_getscheduler(0) == SCHED_OTHER) {
    // The default scheduler admits only priority 0: raising it is refused, not fatal.
    EXPECT_EQ(0, priority);
    EXPECT_FALSE(thread->setPriority(priority + 5));
    EXPECT_EQ(priority, thread->priority());
  }
  // Needed before the scope ends: the thread is a joining one, and its destructor would block on a
  // closed gate.
  gate.openGate();
  gate.waitUntilFinished();
}

}  // namespace
