/*
 * Makes the stack guard from a LuaState's interpreter.
 */
#include <lua/LuaStackRestore.h>

#include <lua/LuaState.h>

namespace lua {

LuaStackRestore::LuaStackRestore(LuaState* state) : LuaStackRestore(state->interpreter()) {}

}  // namespace lua
