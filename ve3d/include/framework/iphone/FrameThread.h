#ifndef FRAMEWORK_IPHONE_FRAMETHREAD_H
#define FRAMEWORK_IPHONE_FRAMETHREAD_H

#include <lang/Ptr.h>
#include <lang/Thread.h>

#include <sys/types.h>

#include <functional>
#include <mutex>

namespace framework {

// The thread that drives frames: until it is stopped, it has the frame run on the main run loop,
// waits until it has run, and yields. It touches nothing else. However the process ends, frame
// threads end before the main run loop goes: an exit() while frames run (from a library's error
// handler, say) stops them first, so that no frame thread waits on a run loop being destroyed.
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
  const pid_t m_process;  // a forked child has none of its parent's threads to stop

  void run();
  // Stops the thread unless it was stopped already; the list of running threads is locked.
  void stopListed();
  // Stops every frame thread still running: the process is exiting.
  static void stopAll();
};

}  // namespace framework

#endif
