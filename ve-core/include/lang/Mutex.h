#ifndef LANG_MUTEX_H
#define LANG_MUTEX_H

#include <lang/Ptr.h>

namespace lang {

// Recursive mutex. Copies share one underlying mutex, which lives until the last copy goes.
class Mutex {
 public:
  Mutex();
  Mutex(const Mutex& other);
  Mutex& operator=(const Mutex& other);
  ~Mutex();

  // Waits for the mutex; the owner may lock again and unlocks as often as it locked.
  void lock();
  void unlock();
  // Takes the mutex only when it is free or already held by the caller; answers whether it did.
  bool tryLock();

 private:
  class MutexImpl;  // the shared pthread mutex

  Ptr<MutexImpl> m_impl;
};

}  // namespace lang

#endif
