/*
 * Runs a cloned functor on a pthread and offers priority, sleep and yield calls. The constructor
 * starts the thread at once, threadFunc runs and frees the clone, and the destructor joins or
 * detaches as m_join says.
 */
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Thread.h>

#include <cxxabi.h>
#include <sched.h>

#include <chrono>
#include <memory>
#include <thread>

namespace lang {

namespace {

void* threadFunc(void* arg) {
  // Owns the clone from here on, so it is deleted on return, exception or cancellation alike.
  std::unique_ptr<FuncBase> body(static_cast<FuncBase*>(arg));
  try {
    (*body)();
  } catch (abi::__forced_unwind&) {
    throw;  // cancellation must unwind to the thread's end
  } catch (...) {
    // A thread's failure ends it quietly; nobody is there to catch it.
  }
  return nullptr;
}

}  // namespace

Thread::Thread(const Functor& functor, bool join) : m_thread(), m_join(join) {
  // The new thread may outlive the caller's functor, so it gets its own copy; that copy is deleted
  // here only if no thread took it over.
  FuncBase* body = functor.clone();
  if (pthread_create(&m_thread, nullptr, threadFunc, body) != 0) {
    delete body;
    throwError(Exception(Format("Creating thread failed")));
  }
}

Thread::~Thread() {
  if (m_join)
    pthread_join(m_thread, nullptr);
  else
    pthread_detach(m_thread);
}

int Thread::priority() const {
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(m_thread, &policy, &param);
  return param.sched_priority;
}

bool Thread::setPriority(int priority) {
  int policy = 0;
  sched_param param{};
  // The current policy is read first because pthread_setschedparam sets policy and priority
  // together.
  if (pthread_getschedparam(m_thread, &policy, &param) != 0) return false;
  param.sched_priority = priority;
  const int err = pthread_setschedparam(m_thread, policy, &param);
  if (err != 0) Debug::printf("Thread priority %d refused (error %d)\n", priority, err);
  return err == 0;
}

void Thread::sleep(unsigned int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Thread::yield() {
  sched_yield();
}

}  // namespace lang
