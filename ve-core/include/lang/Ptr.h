#ifndef LANG_PTR_H
#define LANG_PTR_H

#include <cstddef>
#include <utility>

namespace lang {

// Intrusive smart pointer to a lang::Object (or derived) instance.
// A freshly created object is handed straight to a Ptr, which then owns it.
template <class T>
class Ptr {
 public:
  Ptr() : m_obj(nullptr) {}
  Ptr(std::nullptr_t) : m_obj(nullptr) {}
  Ptr(T* obj) : m_obj(obj) { addReference(m_obj); }
  Ptr(const Ptr& other) : Ptr(other.m_obj) {}
  template <class U>
  Ptr(const Ptr<U>& other) : Ptr(other.get()) {}
  Ptr(Ptr&& other) noexcept : m_obj(other.m_obj) { other.m_obj = nullptr; }
  ~Ptr() { release(m_obj); }

  // The new object is referenced before the old one is released, so self-assignment is harmless.
  Ptr& operator=(T* obj) {
    addReference(obj);
    T* old = m_obj;
    m_obj = obj;
    release(old);
    return *this;
  }
  Ptr& operator=(const Ptr& other) { return *this = other.m_obj; }
  template <class U>
  Ptr& operator=(const Ptr<U>& other) {
    return *this = other.get();
  }
  Ptr& operator=(Ptr&& other) noexcept {
    if (this != &other) {
      T* old = m_obj;
      m_obj = std::exchange(other.m_obj, nullptr);
      release(old);
    }
    return *this;
  }

  void reset() { *this = nullptr; }

  T* get() const { return m_obj; }
  T* operator->() const { return m_obj; }
  T& operator*() const { return *m_obj; }
  operator T*() const { return m_obj; }

 private:
  T* m_obj;

  static void addReference(T* obj) {
    if (obj) obj->addReference();
  }
  static void release(T* obj) {
    if (obj) obj->release();
  }
};

}  // namespace lang

#endif
