#include <lua/LuaStackRestore.h>

#include <lua/LuaState.h>

#include <lua.h>

namespace lua {

LuaStackRestore::LuaStackRestore(LuaState* state) : LuaStackRestore(state->interpreter()) {}

LuaStackRestore::LuaStackRestore(lua_State* lua) : m_lua(lua), m_top(lua_gettop(lua)) {}

LuaStackRestore::~LuaStackRestore() {
  lua_settop(m_lua, m_top);
}

}  // namespace lua
