#ifndef LUA_LUARAWMETHODDISPATCHER_H
#define LUA_LUARAWMETHODDISPATCHER_H

#include <lua/LuaFunctor.h>
#include <lua/LuaStackValue.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua {

// Calls the member and pushes its result by type; answers the number of results.
template <class R>
struct ReturnValue {
  template <class Call>
  static int callMethod(LuaState* state, Call call) {
    LuaStackValue<R>::push(state, call());
    return 1;
  }
};

template <>
struct ReturnValue<void> {
  template <class Call>
  static int callMethod(LuaState*, Call call) {
    call();
    return 0;
  }
};

// Result and decayed parameter types of a member function type, const or not.
template <class M>
struct MemberSignature;

template <class R, class T, class... A>
struct MemberSignature<R (T::*)(A...)> {
  typedef R Result;
  typedef std::tuple<std::decay_t<A>...> Arguments;
};

template <class R, class T, class... A>
struct MemberSignature<R (T::*)(A...) const> : MemberSignature<R (T::*)(A...)> {};

// Reads argument k from stack slot k with the strict read of its type (all of them before the member
// runs, so a wrong or missing argument fails before any effect), calls the member, pushes its result.
template <class R, class T, class M, class... A, std::size_t... I>
int callWithStackArguments(LuaState* state, T* object, M member, std::tuple<A...>*,
                           std::index_sequence<I...>) {
  if constexpr (sizeof...(A) <= 1) {
    // A single argument has no reading order to keep: it is read straight into the parameter.
    return ReturnValue<R>::callMethod(
        state, [&] { return (object->*member)(LuaStackValue<A>::read(state, static_cast<int>(I) + 1)...); });
  } else {
    // Braced initialisation reads the slots in order.
    std::tuple<A...> arguments{LuaStackValue<A>::read(state, static_cast<int>(I) + 1)...};
    return ReturnValue<R>::callMethod(state, [&] { return (object->*member)(std::get<I>(arguments)...); });
  }
}

template <class T, class M>
int callMethod(LuaState* state, T* object, M member) {
  typedef typename MemberSignature<M>::Arguments Arguments;
  return callWithStackArguments<typename MemberSignature<M>::Result>(
      state, object, member, static_cast<Arguments*>(nullptr),
      std::make_index_sequence<std::tuple_size<Arguments>::value>());
}

// The script function of a published member of type M of class T; one instance serves every member
// of that signature, the object and the member coming from the closure's upvalues.
template <class T, class M>
class LuaRawMethodDispatcher {
 public:
  static int dispatch(lua_State* lua) { return LuaState::callNative(lua, &run); }

 private:
  static int run(lua_State* lua) {
    LuaState* state = nullptr;
    LuaFunctor functor;
    LuaState::getDispatchData(lua, &state, &functor);
    return callMethod(state, functor.object<T>(), functor.member<M>());
  }
};

}  // namespace lua

#endif
