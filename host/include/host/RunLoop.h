#ifndef HOST_RUNLOOP_H
#define HOST_RUNLOOP_H

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pollfd;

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

// A thread's queue of work: requests posted from any thread, one-shot or repeating timers, and
// file descriptors watched for reading or writing, all run on the thread that owns the loop, in
// the order they became due. The process's main loop belongs to the thread that first asks for it.
class RunLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;
  using WatchId = uint64_t;
  enum IoEvent : unsigned { IO_READ = 1u << 0, IO_WRITE = 1u << 1, IO_ERROR = 1u << 2 };
  // Called with the descriptor's ready events (IO_ERROR for an error or hang-up).
  using IoHandler = std::function<void(int fd, unsigned events)>;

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
  // Drops the queued requests of target (every request for null) and lets go of every thread
  // waiting for one of them, including the one running now: once this returns, no request of
  // target is queued and no thread waits on one. What a dropped request holds goes outside the
  // loop's lock, so it may cancel or queue requests as it goes.
  void cancelPerforms(const void* target);

  // Runs task after intervalMicros by Clock::now(), then again every intervalMicros when repeats.
  TimerId addTimer(int64_t intervalMicros, bool repeats, Task task);
  // Moves the timer's next fire to intervalMicros from now (and makes that its period); answers
  // false when the timer is gone (cancelled, or a one-shot timer that fired).
  bool restartTimer(TimerId id, int64_t intervalMicros);
  void cancelTimer(TimerId id);
  // When the next timer fires, by Clock::now(); none without a timer.
  std::optional<int64_t> nextTimerTime();

  // Calls handler on each turn in which fd is ready for one of events (IO_READ, IO_WRITE); the
  // loop never closes fd. Cancel the watch before closing the descriptor. Owner thread only.
  WatchId watchDescriptor(int fd, unsigned events, IoHandler handler);
  void changeWatch(WatchId id, unsigned events);
  void cancelWatch(WatchId id);

  // One turn: the requests queued before it began, then every timer due by Clock::now(), each
  // at most once, then the handlers of the watched descriptors that are ready, then the end-of-turn
  // observers. Answers whether a request, a timer or a descriptor handler ran.
  bool runPending();

  // Work done at the end of every turn, in the order added (the UI's layout, display and release
  // of the turn's objects). Owner thread only; an observer may remove itself or add others, which
  // then run from the next turn.
  using ObserverId = uint64_t;
  ObserverId addEndOfTurnObserver(Task task);
  void removeEndOfTurnObserver(ObserverId id);
  // Blocks until a request is queued, the next timer is due, a watched descriptor is ready, or
  // maxMicros of real time passed (the timeout of a descriptor wait is a timer's business).
  void waitForWork(int64_t maxMicros);

 private:
  friend class PendingPerform;

  struct Watch {
    int fd;
    unsigned events;
    IoHandler handler;
  };

  struct Timer {
    int64_t fireAt;
    int64_t interval;
    bool repeats;
    Task task;
  };

  // Entries by id, in a vector: ids are handed out in increasing order, so that adding at the end
  // keeps it in order, and a turn's walks over its few timers and descriptors read memory in one
  // piece. A found entry moves when another is added or erased.
  template <class Value>
  class ById {
   public:
    using Entry = std::pair<uint64_t, Value>;
    static constexpr size_t NONE = size_t(-1);
    void add(uint64_t id, Value value) { m_entries.emplace_back(id, std::move(value)); }
    // Null when there is none.
    Value* find(uint64_t id) {
      const auto it = position(id);
      return it != m_entries.end() && it->first == id ? &it->second : nullptr;
    }
    // The place of id's entry in a walk over the entries; NONE when there is none.
    size_t indexOf(uint64_t id) {
      const auto it = position(id);
      return it != m_entries.end() && it->first == id ? size_t(it - m_entries.begin()) : NONE;
    }
    Value& at(size_t index) { return m_entries[index].second; }
    void erase(uint64_t id) {
      const auto it = position(id);
      if (it != m_entries.end() && it->first == id) m_entries.erase(it);
    }
    bool empty() const { return m_entries.empty(); }
    typename std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

   private:
    typename std::vector<Entry>::iterator position(uint64_t id) {
      return std::lower_bound(m_entries.begin(), m_entries.end(), id,
                              [](const Entry& entry, uint64_t wanted) { return entry.first < wanted; });
    }

    std::vector<Entry> m_entries;
  };

  std::thread::id m_owner;
  std::mutex m_mutex;
  std::condition_variable m_workArrived;
  std::condition_variable m_performFinished;
  std::deque<std::shared_ptr<PendingPerform>> m_queue;
  std::vector<std::shared_ptr<PendingPerform>> m_running;  // innermost last
  ById<Timer> m_timers;
  TimerId m_nextTimerId = 1;
  std::map<ObserverId, Task> m_endOfTurnObservers;
  ObserverId m_nextObserverId = 1;
  ById<Watch> m_watches;  // touched on the owner thread only
  WatchId m_nextWatchId = 1;
  // The watched descriptors as poll() takes them, in the order of their watches, the wake
  // descriptor last (left out of a wait that is not to be woken), made again only when a watch
  // comes or goes.
  std::vector<pollfd> m_pollFds;
  std::vector<WatchId> m_pollIds;  // of m_pollFds, without the wake descriptor
  bool m_pollFdsStale = true;
  std::vector<std::pair<WatchId, unsigned>> m_readyWatches;  // runReadyDescriptors' room
  std::vector<std::pair<int64_t, TimerId>> m_dueTimers;      // runDueTimers' room
  int m_wakeFd = -1;  // an eventfd that wakes a descriptor wait when work is queued

  // Takes target's queued requests out and lets their waiters go; answers their tasks, to go after
  // the lock.
  std::vector<Task> dropPerforms(const void* target);
  std::optional<int64_t> nextTimerTimeLocked() const;
  bool runQueued();
  bool runDueTimers();
  bool runReadyDescriptors();
  void runEndOfTurnObservers();
  // poll() over the watched descriptors (and the wake descriptor when wakeable) into m_pollFds;
  // answers whether any is ready.
  bool pollDescriptors(int timeoutMillis, bool wakeable);
  void wake();
  void runRequest(const std::shared_ptr<PendingPerform>& request);
  void finishRequest(const std::shared_ptr<PendingPerform>& request);
  // Takes the timer out (one-shot) or moves it to its next fire time (repeating); answers its task,
  // or none when the timer is gone or no longer due.
  Task takeDueTimer(TimerId id, int64_t now);
};

}  // namespace host

#endif
