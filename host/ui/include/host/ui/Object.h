#ifndef HOST_UI_OBJECT_H
#define HOST_UI_OBJECT_H

// Reference-counted objects of the UI toolkit, as the phone's objects are: an owner holds a Ref,
// a delegate, parent or observer is a plain pointer that holds nothing, and autorelease() keeps an
// object alive until the end of the current run-loop turn ("released after the current event").
// Main thread only: the counts are not atomic.

#include <cstddef>
#include <utility>
#include <vector>

namespace host::ui {

class Object {
 public:
  Object() = default;
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void retain() { ++m_references; }
  // Deletes the object when the last reference goes.
  void release() {
    if (--m_references == 0) delete this;
  }
  int retainCount() const { return m_references; }
  // Keeps a reference until the pool of the current turn drains.
  void autorelease();

 private:
  int m_references = 0;
};

// An owning pointer to an Object (or a class derived from it).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : m_object(object) {
    if (m_object) m_object->retain();
  }
  Ref(const Ref& other) : Ref(other.m_object) {}
  template <class U>
  Ref(const Ref<U>& other) : Ref(other.get()) {}
  Ref(Ref&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ~Ref() {
    if (m_object) m_object->release();
  }
  Ref& operator=(Ref other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }
  bool operator==(const T* other) const { return m_object == other; }
  bool operator!=(const T* other) const { return m_object != other; }

 private:
  T* m_object = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// The objects autoreleased since the last drain; the UI window drains it at the end of each turn.
class AutoreleasePool {
 public:
  static void add(Object* object);
  // Releases every object added before the call; objects that their release adds again wait for
  // the next drain.
  static void drain();
  static size_t size();
};

}  // namespace host::ui

#endif
