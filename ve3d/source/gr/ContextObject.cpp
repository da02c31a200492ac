/*
 * Gives objects a default lock that does nothing, and a scope guard that locks, unlocks at its end
 * and accepts null.
 */
#include <gr/ContextObject.h>

namespace gr {

void ContextObject::lock(LockType) {}

void ContextObject::unlock() {}

ContextObject::LockType ContextObject::locked() const {
  return LOCK_READWRITE;
}

ContextObject::Lock::Lock(ContextObject* object, LockType type) : m_object(object) {
  if (m_object) m_object->lock(type);
}

ContextObject::Lock::~Lock() {
  if (m_object) m_object->unlock();
}

}  // namespace gr
