#ifndef LUA_LUACALL_H
#define LUA_LUACALL_H

#include <lua/LuaStackRestore.h>
#include <lua/LuaStackValue.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

namespace lua {

// Calls the script function table[name] with the arguments in order, unprotected, discarding its
// results: a script error, or a name that holds no function, leaves as lua::LuaException. The stack
// is left as it was found.
template <class... A>
void callFunction(const LuaTable& table, const char* name, const A&... arguments) {
  LuaState* state = table.luaState();
  LuaStackRestore guard(state);
  table.pushMember(name);
  (LuaStackValue<A>::push(state, arguments), ...);
  state->call(static_cast<int>(sizeof...(A)), 0);
}

}  // namespace lua

#endif
