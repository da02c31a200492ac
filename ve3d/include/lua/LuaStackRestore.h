#ifndef LUA_LUASTACKRESTORE_H
#define LUA_LUASTACKRESTORE_H

#include <lua.h>

namespace lua {

class LuaState;

// Scope guard: puts the interpreter stack top back where it was on construction, also while an
// exception unwinds, so every bridge operation leaves the stack as it found it. Inline: every
// bridge read and write makes one.
class LuaStackRestore {
 public:
  explicit LuaStackRestore(LuaState* state);
  explicit LuaStackRestore(lua_State* lua) : m_lua(lua), m_top(lua_gettop(lua)) {}
  ~LuaStackRestore() { lua_settop(m_lua, m_top); }

  LuaStackRestore(const LuaStackRestore&) = delete;
  LuaStackRestore& operator=(const LuaStackRestore&) = delete;

 private:
  lua_State* m_lua;
  int m_top;
};

}  // namespace lua

#endif
