#ifndef LANG_OBJECT_H
#define LANG_OBJECT_H

#include <atomic>

namespace lang {

// Base of every shared engine object, owned through lang::Ptr.
// The count is atomic because the audio refill thread and the main thread share objects.
class Object {
 public:
  Object() : m_refs(0) {}
  // A copy is a new object: it starts unreferenced whatever the source's count.
  Object(const Object&) : m_refs(0) {}
  // Assignment copies state, never ownership: the count stays.
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() = default;

  void addReference() const { m_refs.fetch_add(1, std::memory_order_relaxed); }

  // Drops one reference and deletes the object when it was the last.
  void release() const {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  int referenceCount() const { return m_refs.load(std::memory_order_relaxed); }

 private:
  mutable std::atomic<int> m_refs;
};

}  // namespace lang

#endif
