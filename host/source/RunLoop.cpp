#include <host/Clock.h>
#include <host/RunLoop.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace host {

namespace {
// Bounds one real-time wait, so that the deadline arithmetic cannot overflow.
constexpr int64_t MAX_WAIT_MICROS = 60 * 1000000LL;
}  // namespace

bool PendingPerform::wait() {
  std::unique_lock<std::mutex> lock(m_loop.m_mutex);
  m_loop.m_performFinished.wait(lock,
                                [this] { return m_state == DONE || m_state == CANCELLED || m_released; });
  return m_state == DONE;
}

RunLoop::RunLoop() : m_owner(std::this_thread::get_id()) {
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

RunLoop::~RunLoop() {
  cancelPerforms(nullptr);
  close(m_wakeFd);
}

void RunLoop::wake() {
  // Only the owner waits on the descriptor, and it is not waiting while it adds work itself.
  if (isOwnerThread()) return;
  const uint64_t one = 1;
  // A full counter already wakes the waiter; nothing else can fail here.
  [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

RunLoop& RunLoop::main() {
  static RunLoop loop;
  return loop;
}

std::shared_ptr<PendingPerform> RunLoop::post(Task task, const void* target) {
  std::shared_ptr<PendingPerform> request(new PendingPerform(*this, std::move(task), target));
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(request);
  }
  m_workArrived.notify_all();
  wake();
  return request;
}

bool RunLoop::performAndWait(Task task, const void* target) {
  if (isOwnerThread()) {
    task();
    return true;
  }
  return post(std::move(task), target)->wait();
}

void RunLoop::cancelPerforms(const void* target) {
  // What the dropped requests hold goes after the lock is let go: its end may cancel requests or
  // queue others (an object that only a request kept cancels those of its own as it goes), which
  // go too when they match.
  for (std::vector<Task> dropped = dropPerforms(target); !dropped.empty(); dropped = dropPerforms(target)) {
  }
}

std::vector<RunLoop::Task> RunLoop::dropPerforms(const void* target) {
  std::vector<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto matches = [target](const std::shared_ptr<PendingPerform>& r) {
      return !target || r->m_target == target;
    };
    for (auto& request : m_queue) {
      if (!matches(request)) continue;
      request->m_state = PendingPerform::CANCELLED;
      dropped.push_back(std::move(request->m_task));
    }
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), matches), m_queue.end());
    for (auto& request : m_running) {
      if (matches(request)) request->m_released = true;
    }
  }
  m_performFinished.notify_all();
  return dropped;
}

namespace {
// A repeating timer needs a positive period, or one turn would never end.
int64_t timerInterval(int64_t intervalMicros, bool repeats) {
  return std::max<int64_t>(intervalMicros, repeats ? 1 : 0);
}
}  // namespace

RunLoop::TimerId RunLoop::addTimer(int64_t intervalMicros, bool repeats, Task task) {
  const int64_t interval = timerInterval(intervalMicros, repeats);
  std::lock_guard<std::mutex> lock(m_mutex);
  const TimerId id = m_nextTimerId++;
  m_timers.add(id, Timer{addMicros(Clock::now(), interval), interval, repeats, std::move(task)});
  m_workArrived.notify_all();
  wake();
  return id;
}

bool RunLoop::restartTimer(TimerId id, int64_t intervalMicros) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Timer* timer = m_timers.find(id);
  if (!timer) return false;
  timer->interval = timerInterval(intervalMicros, timer->repeats);
  timer->fireAt = addMicros(Clock::now(), timer->interval);
  m_workArrived.notify_all();
  wake();
  return true;
}

void RunLoop::cancelTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_timers.erase(id);
}

std::optional<int64_t> RunLoop::nextTimerTime() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return nextTimerTimeLocked();
}

std::optional<int64_t> RunLoop::nextTimerTimeLocked() const {
  std::optional<int64_t> next;
  for (const auto& entry : m_timers) next = std::min(next.value_or(entry.second.fireAt), entry.second.fireAt);
  return next;
}

namespace {

short pollEvents(unsigned events) {
  return short(((events & RunLoop::IO_READ) ? POLLIN : 0) | ((events & RunLoop::IO_WRITE) ? POLLOUT : 0));
}

}  // namespace

RunLoop::WatchId RunLoop::watchDescriptor(int fd, unsigned events, IoHandler handler) {
  const WatchId id = m_nextWatchId++;
  m_watches.add(id, Watch{fd, events, std::move(handler)});
  m_pollFdsStale = true;
  return id;
}

void RunLoop::changeWatch(WatchId id, unsigned events) {
  const size_t index = m_watches.indexOf(id);
  if (index == ById<Watch>::NONE) return;
  m_watches.at(index).events = events;
  // Unless a watch came or went since, the descriptor is listed where its watch is.
  if (!m_pollFdsStale) m_pollFds[index].events = pollEvents(events);
}

void RunLoop::cancelWatch(WatchId id) {
  m_watches.erase(id);
  m_pollFdsStale = true;
}

bool RunLoop::runPending() {
  const bool ranRequests = runQueued();
  const bool ranTimers = runDueTimers();
  const bool ranDescriptors = runReadyDescriptors();
  runEndOfTurnObservers();
  return ranRequests || ranTimers || ranDescriptors;
}

bool RunLoop::runReadyDescriptors() {
  if (m_watches.empty() || !pollDescriptors(0, false)) return false;
  // Taken out of the poll's buffers before a handler runs: a handler may run a nested turn, which
  // polls again. The list's room is the loop's, kept from turn to turn.
  std::vector<std::pair<WatchId, unsigned>> ready = std::exchange(m_readyWatches, {});
  for (size_t i = 0; i < m_pollIds.size(); ++i) {
    const short got = m_pollFds[i].revents;
    const unsigned events = ((got & POLLIN) ? unsigned(IO_READ) : 0u) |
                            ((got & POLLOUT) ? unsigned(IO_WRITE) : 0u) |
                            ((got & (POLLERR | POLLHUP | POLLNVAL)) ? unsigned(IO_ERROR) : 0u);
    if (events) ready.emplace_back(m_pollIds[i], events);
  }
  bool ran = false;
  for (const auto& [id, events] : ready) {
    const Watch* watch = m_watches.find(id);
    if (!watch) continue;                // cancelled by an earlier handler of this turn
    IoHandler handler = watch->handler;  // the handler may cancel its own watch
    handler(watch->fd, events);
    ran = true;
  }
  ready.clear();
  m_readyWatches = std::move(ready);
  return ran;
}

bool RunLoop::pollDescriptors(int timeoutMillis, bool wakeable) {
  if (m_pollFdsStale) {
    m_pollFds.clear();
    m_pollIds.clear();
    for (const auto& [id, watch] : m_watches) {
      m_pollFds.push_back(pollfd{watch.fd, pollEvents(watch.events), 0});
      m_pollIds.push_back(id);
    }
    m_pollFds.push_back(pollfd{m_wakeFd, POLLIN, 0});
    m_pollFdsStale = false;
  }
  const size_t count = m_pollFds.size() - (wakeable ? 0 : 1);
  return poll(m_pollFds.data(), count, timeoutMillis) > 0;  // nothing, or interrupted
}

RunLoop::ObserverId RunLoop::addEndOfTurnObserver(Task task) {
  const ObserverId id = m_nextObserverId++;
  m_endOfTurnObservers.emplace(id, std::move(task));
  return id;
}

void RunLoop::removeEndOfTurnObserver(ObserverId id) {
  m_endOfTurnObservers.erase(id);
}

void RunLoop::runEndOfTurnObservers() {
  // Ids grow, so the observers present when the pass began are those below this bound.
  const ObserverId end = m_nextObserverId;
  for (auto it = m_endOfTurnObservers.begin(); it != m_endOfTurnObservers.end() && it->first < end;) {
    const ObserverId id = it->first;
    Task task = it->second;  // a copy: the observer may remove itself
    task();
    it = m_endOfTurnObservers.upper_bound(id);
  }
}

bool RunLoop::runQueued() {
  size_t count;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    count = m_queue.size();
  }
  bool ran = false;
  for (; count > 0; --count) {
    std::shared_ptr<PendingPerform> request;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_queue.empty()) break;  // cancelled meanwhile
      request = m_queue.front();
      m_queue.pop_front();
      request->m_state = PendingPerform::RUNNING;
      m_running.push_back(request);
    }
    runRequest(request);
    ran = true;
  }
  return ran;
}

void RunLoop::runRequest(const std::shared_ptr<PendingPerform>& request) {
  try {
    request->m_task();
  } catch (...) {
    finishRequest(request);
    throw;
  }
  finishRequest(request);
}

void RunLoop::finishRequest(const std::shared_ptr<PendingPerform>& request) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    request->m_state = PendingPerform::DONE;
    m_running.erase(std::find(m_running.begin(), m_running.end(), request));
  }
  m_performFinished.notify_all();
}

bool RunLoop::runDueTimers() {
  const int64_t now = Clock::now();
  // The list's room is the loop's, kept from turn to turn; a timer may run a nested turn.
  std::vector<std::pair<int64_t, TimerId>> due = std::exchange(m_dueTimers, {});
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [id, timer] : m_timers) {
      if (timer.fireAt <= now) due.emplace_back(timer.fireAt, id);
    }
  }
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (const auto& entry : due) {
    Task task = takeDueTimer(entry.second, now);
    if (!task) continue;  // cancelled or restarted by an earlier timer of this turn
    task();
    ran = true;
  }
  due.clear();
  m_dueTimers = std::move(due);
  return ran;
}

RunLoop::Task RunLoop::takeDueTimer(TimerId id, int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Timer* found = m_timers.find(id);
  if (!found) return Task();
  Timer& timer = *found;
  if (timer.fireAt > now) return Task();  // restarted by an earlier timer of this turn
  if (!timer.repeats) {
    Task task = std::move(timer.task);
    m_timers.erase(id);
    return task;
  }
  // Fires missed while the loop was busy are dropped, not made up in a burst.
  timer.fireAt = addMicros(timer.fireAt, timer.interval);
  if (timer.fireAt <= now) timer.fireAt = addMicros(now, timer.interval);
  return timer.task;
}

void RunLoop::waitForWork(int64_t maxMicros) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_queue.empty()) return;
  int64_t wait = maxMicros;
  if (const std::optional<int64_t> next = nextTimerTimeLocked()) {
    const int64_t untilNext = *next - Clock::now();
    if (untilNext <= 0) return;
    // A hand-moved clock gives no real-time deadline; only the caller's bound applies.
    if (!Clock::isManual()) wait = std::min(wait, untilNext);
  }
  if (wait <= 0) return;
  wait = std::min<int64_t>(wait, MAX_WAIT_MICROS);
  if (m_watches.empty() || !isOwnerThread()) {
    m_workArrived.wait_for(lock, std::chrono::microseconds(wait), [this] { return !m_queue.empty(); });
    return;
  }
  // Descriptors need poll(); queued work and new timers reach it through the wake descriptor, which
  // is drained once it has woken the poll (a wake left from work already done costs one early
  // return at most).
  lock.unlock();
  if (!pollDescriptors(int((wait + 999) / 1000), true) || !m_pollFds.back().revents) return;
  uint64_t drained;
  while (read(m_wakeFd, &drained, sizeof drained) > 0) {
  }
}

}  // namespace host
