#ifndef LUA_LUAFUNCTOR_H
#define LUA_LUAFUNCTOR_H

#include <cstring>
#include <type_traits>

namespace lua {

// An object and one of its member functions, as three machine words that travel with a published
// closure. The member pointer is stored whole, byte for byte, and only ever turned back
// into the same member pointer type: its layout is the compiler's business.
class LuaFunctor {
 public:
  enum { WORDS = 3 };

  LuaFunctor() : m_words() {}

  template <class T, class M>
  LuaFunctor(T* object, M member) : m_words() {
    static_assert(std::is_member_function_pointer<M>::value, "a member function is published");
    static_assert(sizeof(M) <= sizeof(m_words) - sizeof(void*), "member pointer fits two words");
    m_words[0] = static_cast<void*>(object);
    std::memcpy(&m_words[1], &member, sizeof(M));
  }

  // Only valid with the T and M the functor was made with.
  template <class T>
  T* object() const {
    return static_cast<T*>(m_words[0]);
  }
  template <class M>
  M member() const {
    M member;
    std::memcpy(&member, &m_words[1], sizeof(M));
    return member;
  }

 private:
  void* m_words[WORDS];
};

}  // namespace lua

#endif
