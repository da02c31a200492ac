#ifndef LUA_LUASTATEMETHODDISPATCHER_H
#define LUA_LUASTATEMETHODDISPATCHER_H

#include <lua/LuaFunctor.h>
#include <lua/LuaState.h>

#include <lua.h>

namespace lua {

// The script function of a published member that reads its own arguments from the stack and
// answers how many results it pushed.
template <class T>
class LuaStateMethodDispatcher {
 public:
  typedef int (T::*Member)(LuaState*);

  static int dispatch(lua_State* lua) { return LuaState::callNative(lua, &run); }

 private:
  static int run(lua_State* lua) {
    LuaState* state = nullptr;
    LuaFunctor functor;
    LuaState::getDispatchData(lua, &state, &functor);
    return (functor.object<T>()->*functor.member<Member>())(state);
  }
};

}  // namespace lua

#endif
