#ifndef LANG_THREAD_H
#define LANG_THREAD_H

#include <lang/Functor.h>
#include <lang/Object.h>

#include <pthread.h>

namespace lang {

// A thread that runs its own copy of a callable from construction until the callable returns.
// Anything the callable throws ends the thread silently.
class Thread : public Object {
 public:
  // Starts at once. With join set, the destructor waits for the thread, so the callable must have
  // been told to stop before the last reference goes. Throws lang::Exception "Creating thread
  // failed" when no thread can be made.
  Thread(const Functor& functor, bool join);
  ~Thread() override;

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // The scheduling priority, in the scheduler's own values.
  int priority() const;
  // Sets the priority under the thread's current policy. Answers false, leaving the thread as it
  // was, when the system refuses (the default Linux scheduler admits no priority but 0).
  bool setPriority(int priority);

  // Suspends the calling thread for ms milliseconds.
  static void sleep(unsigned int ms);
  // Gives up the rest of the calling thread's time slice.
  static void yield();

 private:
  pthread_t m_thread;
  bool m_join;
};

}  // namespace lang

#endif
