#ifndef HOST_RUNLOOP_H
#define HOST_RUNLOOP_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class RunLoop;

// One request queued on a run loop, which its poster may wait for.
class PendingPerform {
 public:
  // Blocks until the request has run (true), or until it was cancelled or released by
  // RunLoop::cancelPerforms (false).
  bool wait();

 private:
  friend class RunLoop;
  enum State { QUEUED, RUNNING, DONE, CANCELLED };

  PendingPerform(RunLoop& loop, std::function<void()> task, const void* target)
      : m_loop(loop), m_task(std::move(task)), m_target(target) {}

  RunLoop& m_loop;
  std::function<void()> m_task;
  const void* m_target;
  State m_state = QUEUED;
  bool m_released = false;  // its waiter was let go while it ran
};

// A thread's queue of work: requests posted from any thread, and one-shot or repeating timers,
// all run on the thread that owns the loop, in the order they became due. The process's main loop
// belongs to the thread that first asks for it.
class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  // Owned by the constructing thread.
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  static RunLoop& main();
  bool isOwnerThread() const { return std::this_thread::get_id() == m_owner; }

  // Queues task for the loop's next turn; target (may be null) groups requests for cancelPerforms.
  void perform(Task task, const void* target = nullptr) { post(std::move(task), target); }
  // As perform, handing back the request to wait for.
  std::shared_ptr<PendingPerform> post(Task task, const void* target);
  // Runs task on the loop's thread and waits until it has run; on the owner thread it runs at once.
  // Answers false when cancelPerforms let the request go instead.
  bool performAndWait(Task task, const void* target);
  // Drops the queued requests of target and lets go of every thread waiting for one of them,
  // including the one running now: once this returns, no thread waits on a request of target.
  void cancelPerforms(const void* target);

  // Runs task after intervalMicros by Clock::now(), then again every intervalMicros when repeats.
  TimerId addTimer(int64_t intervalMicros, bool repeats, Task task);
  void cancelTimer(TimerId id);

  // One turn: the requests queued before it began, then every timer due by Clock::now(), each
  // at most once, then the end-of-turn observers. Answers whether a request or a timer ran.
  bool runPending();

  // Work done at the end of every turn, in the order added (the UI's layout, display and release
  // of the turn's objects). Owner thread only; an observer may remove itself or add others, which
  // then run from the next turn.
  using ObserverId = uint64_t;
  ObserverId addEndOfTurnObserver(Task task);
  void removeEndOfTurnObserver(ObserverId id);
  // Blocks until a request is queued, the next timer is due, or maxMicros of real time passed.
  void waitForWork(int64_t maxMicros);

 private:
  friend class PendingPerform;

  struct Timer {
    int64_t fireAt;
    int64_t interval;
    bool repeats;
    Task task;
  };

  std::thread::id m_owner;
  std::mutex m_mutex;
  std::condition_variable m_workArrived;
  std::condition_variable m_performFinished;
  std::deque<std::shared_ptr<PendingPerform>> m_queue;
  std::vector<std::shared_ptr<PendingPerform>> m_running;  // innermost last
  std::map<TimerId, Timer> m_timers;
  TimerId m_nextTimerId = 1;
  std::map<ObserverId, Task> m_endOfTurnObservers;
  ObserverId m_nextObserverId = 1;

  bool runQueued();
  bool runDueTimers();
  void runEndOfTurnObservers();
  void runRequest(const std::shared_ptr<PendingPerform>& request);
  void finishRequest(const std::shared_ptr<PendingPerform>& request);
  // Takes the timer out (one-shot) or moves it to its next fire time (repeating); answers its task.
  Task takeDueTimer(TimerId id, int64_t now);
};

}  // namespace host

#endif
