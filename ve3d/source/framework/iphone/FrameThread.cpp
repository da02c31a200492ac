#include <framework/iphone/FrameThread.h>

#include <host/RunLoop.h>

namespace framework {

FrameThread::FrameThread(std::function<void()> frame, const void* target)
    : m_frame(std::move(frame)), m_target(target) {
  m_thread = new lang::Thread(lang::Functor(new lang::Func1<FrameThread>(this, &FrameThread::run)), true);
}

FrameThread::~FrameThread() {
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
