#ifndef LUA_LUAOBJECT_H
#define LUA_LUAOBJECT_H

#include <lua/LuaCall.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaRawMethodDispatcher.h>
#include <lua/LuaState.h>
#include <lua/LuaStateMethodDispatcher.h>
#include <lua/LuaTable.h>

#include <lua.h>

namespace lua {

// A native object that scripts see as a table: t[0] is the object's address, "_G" the global
// table, "this" the table itself, and each published name a closure that runs a member function.
// The closures keep the object's address: the object must outlive every script call into them.
class LuaObject : public LuaTable {
 public:
  explicit LuaObject(LuaState* state);
  ~LuaObject() override;

  // Stores t[name] = a closure of dispatcher carrying the functor; a second registration under the
  // same name replaces the first.
  void registerClosure(const char* name, const LuaFunctor* functor, lua_CFunction dispatcher);

  // Publishes a member that reads its own arguments and answers how many results it pushed.
  template <class T>
  void registerLuaMethod(const char* name, T* object, int (T::*member)(LuaState*)) {
    LuaFunctor functor(object, member);
    registerClosure(name, &functor, &LuaStateMethodDispatcher<T>::dispatch);
  }

  // Publishes a member whose float, bool and lang::String parameters are read strictly from stack
  // slots 1 onwards and whose result (none, float, bool, lang::String or lua::LuaTable) is pushed.
  template <class T, class M>
  void registerMethod(const char* name, T* object, M member) {
    LuaFunctor functor(object, member);
    registerClosure(name, &functor, &LuaRawMethodDispatcher<T, M>::dispatch);
  }

  // Calls the script function t[name] with the arguments in order, unprotected, discarding its
  // results: a script error, or a name that holds no function, leaves as lua::LuaException.
  template <class... A>
  void call(const char* name, const A&... arguments) {
    callFunction(*this, name, arguments...);
  }
};

}  // namespace lua

#endif
