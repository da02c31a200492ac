/*
 * Builds a script table bound to a native object: slot 0 holds the object's address, "_G" the
 * global table and "this" the table itself. Native functions join them as closures that carry the
 * functor.
 */
#include <lua/LuaObject.h>

namespace lua {

LuaObject::LuaObject(LuaState* state) : LuaTable(state) {
  lua_State* lua = state->interpreter();
  LuaStackRestore guard(lua);
  LuaState::pushTable(lua, this);
  lua_pushlightuserdata(lua, this);
  lua_rawseti(lua, -2, 0);
  lua_pushvalue(lua, LUA_GLOBALSINDEX);
  lua_setfield(lua, -2, "_G");
  // Pushed again because lua_setfield pops the value it stores.
  lua_pushvalue(lua, -1);
  lua_setfield(lua, -2, "this");
}

LuaObject::~LuaObject() = default;

void LuaObject::registerClosure(const char* name, const LuaFunctor* functor, lua_CFunction dispatcher) {
  lua_State* lua = luaState()->interpreter();
  LuaStackRestore guard(lua);
  LuaState::pushTable(lua, this);
  luaState()->pushDispatchClosure(*functor, dispatcher);
  lua_setfield(lua, -2, name);
}

}  // namespace lua
