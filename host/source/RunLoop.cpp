#include <host/Clock.h>
#include <host/RunLoop.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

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
  std::lock_guard<std::mutex> lock(m_mutex);
  auto matches = [target](const std::shared_ptr<PendingPerform>& r) {
    return !target || r->m_target == target;
  };
  for (auto& request : m_queue) {
    if (matches(request)) request->m_state = PendingPerform::CANCELLED;
  }
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), matches), m_queue.end());
  for (auto& request : m_running) {
    if (matches(request)) request->m_released = true;
  }
  m_performFinished.notify_all();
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
  m_timers[id] = Timer{Clock::now() + interval, interval, repeats, std::move(task)};
  m_workArrived.notify_all();
  wake();
  return id;
}

bool RunLoop::restartTimer(TimerId id, int64_t intervalMicros) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return false;
  Timer& timer = it->second;
  timer.interval = timerInterval(intervalMicros, timer.repeats);
  timer.fireAt = Clock::now() + timer.interval;
  m_workArrived.notify_all();
  wake();
  return true;
}

void RunLoop::cancelTimer(TimerId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_timers.erase(id);
}

RunLoop::WatchId RunLoop::watchDescriptor(int fd, unsigned events, IoHandler handler) {
  const WatchId id = m_nextWatchId++;
  m_watches[id] = Watch{fd, events, std::move(handler)};
  return id;
}

void RunLoop::changeWatch(WatchId id, unsigned events) {
  auto it = m_watches.find(id);
  if (it != m_watches.end()) it->second.events = events;
}

void RunLoop::cancelWatch(WatchId id) {
  m_watches.erase(id);
}

bool RunLoop::runPending() {
  const bool ranRequests = runQueued();
  const bool ranTimers = runDueTimers();
  const bool ranDescriptors = runReadyDescriptors();
  runEndOfTurnObservers();
  return ranRequests || ranTimers || ranDescriptors;
}

bool RunLoop::runReadyDescriptors() {
  if (m_watches.empty()) return false;
  bool ran = false;
  for (const auto& [id, events] : pollDescriptors(0, false)) {
    auto it = m_watches.find(id);
    if (it == m_watches.end()) continue;     // cancelled by an earlier handler of this turn
    IoHandler handler = it->second.handler;  // the handler may cancel its own watch
    handler(it->second.fd, events);
    ran = true;
  }
  return ran;
}

std::vector<std::pair<RunLoop::WatchId, unsigned>> RunLoop::pollDescriptors(int timeoutMillis,
                                                                            bool wakeable) {
  // The buffers are the loop's, reused by every poll: a nested turn's poll begins only after
  // this one has answered.
  std::vector<pollfd>& fds = m_pollFds;
  std::vector<WatchId>& ids = m_pollIds;
  fds.clear();
  ids.clear();
  for (const auto& [id, watch] : m_watches) {
    const short wanted =
        short(((watch.events & IO_READ) ? POLLIN : 0) | ((watch.events & IO_WRITE) ? POLLOUT : 0));
    fds.push_back(pollfd{watch.fd, wanted, 0});
    ids.push_back(id);
  }
  if (wakeable) fds.push_back(pollfd{m_wakeFd, POLLIN, 0});
  std::vector<std::pair<WatchId, unsigned>> ready;
  if (poll(fds.data(), fds.size(), timeoutMillis) <= 0) return ready;  // nothing, or interrupted
  for (size_t i = 0; i < ids.size(); ++i) {
    const short got = fds[i].revents;
    const unsigned events = ((got & POLLIN) ? unsigned(IO_READ) : 0u) |
                            ((got & POLLOUT) ? unsigned(IO_WRITE) : 0u) |
                            ((got & (POLLERR | POLLHUP | POLLNVAL)) ? unsigned(IO_ERROR) : 0u);
    if (events) ready.emplace_back(ids[i], events);
  }
  return ready;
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
  std::vector<std::pair<int64_t, TimerId>> due;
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
  return ran;
}

RunLoop::Task RunLoop::takeDueTimer(TimerId id, int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return Task();
  Timer& timer = it->second;
  if (timer.fireAt > now) return Task();  // restarted by an earlier timer of this turn
  if (!timer.repeats) {
    Task task = std::move(timer.task);
    m_timers.erase(it);
    return task;
  }
  // Fires missed while the loop was busy are dropped, not made up in a burst.
  timer.fireAt += timer.interval;
  if (timer.fireAt <= now) timer.fireAt = now + timer.interval;
  return timer.task;
}

void RunLoop::waitForWork(int64_t maxMicros) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_queue.empty()) return;
  int64_t wait = maxMicros;
  if (!m_timers.empty()) {
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const auto& entry : m_timers) next = std::min(next, entry.second.fireAt);
    const int64_t untilNext = next - Clock::now();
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
  // Descriptors need poll(); queued work and new timers reach it through the wake descriptor.
  uint64_t drained;
  while (read(m_wakeFd, &drained, sizeof drained) > 0) {
  }
  lock.unlock();
  pollDescriptors(int((wait + 999) / 1000), true);
}

}  // namespace host
