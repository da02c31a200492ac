#ifndef FRAMEWORK_IPHONE_FRAMETHREAD_H
#define FRAMEWORK_IPHONE_FRAMETHREAD_H

#include <lang/Ptr.h>
#include <lang/Thread.h>

#include <functional>
#include <mutex>

namespace framework {

// The thread that drives frames: until it is stopped, it has the frame run on the main run loop,
// waits until it has run, and yields. It touches nothing else.
class FrameThread {
 public:
  // Starts at once; target groups the frame requests on the main run loop.
  FrameThread(std::function<void()> frame, const void* target);
  // Stops the thread and waits for it to end. Safe inside a frame: the thread stops waiting for
  // the running frame instead of the frame waiting for the thread.
  ~FrameThread();
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

 private:
  std::function<void()> m_frame;
  const void* m_target;
  std::mutex m_mutex;  // orders a stop against the posting of the next frame
  bool m_cancelled = false;
  lang::Ptr<lang::Thread> m_thread;

  void run();
};

}  // namespace framework

#endif
