#include <framework/iphone/FrameThread.h>

#include <host/RunLoop.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace framework {

namespace {

// The frame threads running now. Never destroyed: the exit hook reads it while the process's
// static objects are destroyed.
struct RunningThreads {
  std::mutex mutex;
  std::vector<FrameThread*> threads;
};

RunningThreads& running() {
  static RunningThreads* const threads = new RunningThreads;
  return *threads;
}

}  // namespace

FrameThread::FrameThread(std::function<void()> frame, const void* target)
    : m_frame(std::move(frame)), m_target(target), m_process(getpid()) {
  // Registered after the main run loop is made, the hook runs before the loop's destructor.
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    host::RunLoop::main();
    std::atexit(&FrameThread::stopAll);
  });
  std::lock_guard<std::mutex> lock(running().mutex);
  running().threads.push_back(this);
  m_thread = new lang::Thread(lang::Functor(new lang::Func1<FrameThread>(this, &FrameThread::run)), true);
}

FrameThread::~FrameThread() {
  std::lock_guard<std::mutex> lock(running().mutex);
  stopListed();
}

void FrameThread::stopAll() {
  std::lock_guard<std::mutex> lock(running().mutex);
  while (!running().threads.empty()) running().threads.back()->stopListed();
}

void FrameThread::stopListed() {
  std::vector<FrameThread*>& threads = running().threads;
  const auto listed = std::find(threads.begin(), threads.end(), this);
  if (listed == threads.end()) return;
  threads.erase(listed);
  if (m_process != getpid()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
  }
  // A frame posted before the flag was set is dropped or, when it runs now, no longer waited for.
  host::RunLoop::main().cancelPerforms(m_target);
  m_thread = nullptr;  // joins
}

void FrameThread::run() {
  for (;;) {
    std::shared_ptr<host::PendingPerform> frame;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_cancelled) return;
      frame = host::RunLoop::main().post(m_frame, m_target);
    }
    frame->wait();
    lang::Thread::yield();
  }
}

}  // namespace framework
