#ifndef LANG_FUNCTOR_H
#define LANG_FUNCTOR_H

namespace lang {

// A callable without arguments or result that can copy itself.
class FuncBase {
 public:
  virtual void operator()() = 0;
  // A new heap copy; the caller owns it.
  virtual FuncBase* clone() const = 0;
  virtual ~FuncBase() = default;
};

// Calls the member function fn on the object obj. obj is not owned.
template <class A, class F = void (A::*)()>
class Func1 : public FuncBase {
 public:
  Func1(A* obj, F fn) : m_obj(obj), m_fn(fn) {}

  void operator()() override { (m_obj->*m_fn)(); }
  FuncBase* clone() const override { return new Func1(*this); }

 private:
  A* m_obj;
  F m_fn;
};

// Owner of one heap callable; copies clone it.
class Functor {
 public:
  // Takes ownership of func.
  explicit Functor(FuncBase* func) : m_func(func) {}
  Functor(const Functor& other) : m_func(other.m_func->clone()) {}
  Functor& operator=(const Functor& other);
  ~Functor() { delete m_func; }

  void operator()() const { (*m_func)(); }
  // A new heap copy of the held callable; the caller owns it.
  FuncBase* clone() const { return m_func->clone(); }

 private:
  FuncBase* m_func;
};

inline Functor& Functor::operator=(const Functor& other) {
  FuncBase* copy = other.m_func->clone();
  delete m_func;
  m_func = copy;
  return *this;
}

}  // namespace lang

#endif
