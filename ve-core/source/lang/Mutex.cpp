/*
 * Wraps a recursive pthread mutex in an implementation object that lock, unlock and tryLock reach
 * through m_impl.
 */
#include <lang/Mutex.h>
#include <lang/Object.h>

#include <pthread.h>

namespace lang {

class Mutex::MutexImpl : public Object {
 public:
  MutexImpl();
  ~MutexImpl() override;

  MutexImpl(const MutexImpl&) = delete;
  MutexImpl& operator=(const MutexImpl&) = delete;

  pthread_mutex_t m_mutex;
};

Mutex::MutexImpl::MutexImpl() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The recursive type lets the owning thread lock again without deadlock; each successful lock or
  // tryLock then needs its own unlock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

Mutex::MutexImpl::~MutexImpl() {
  pthread_mutex_destroy(&m_mutex);
}

Mutex::Mutex() : m_impl(new MutexImpl) {}
Mutex::Mutex(const Mutex& other) = default;
Mutex& Mutex::operator=(const Mutex& other) = default;
Mutex::~Mutex() = default;

void Mutex::lock() {
  pthread_mutex_lock(&m_impl->m_mutex);
}

void Mutex::unlock() {
  pthread_mutex_unlock(&m_impl->m_mutex);
}

bool Mutex::tryLock() {
  // A non-zero result, such as EBUSY while another thread holds the mutex, becomes false.
  return pthread_mutex_trylock(&m_impl->m_mutex) == 0;
}

}  // namespace lang
