#ifndef LUA_LUASTACKVALUE_H
#define LUA_LUASTACKVALUE_H

#include <lang/String.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

namespace lua {

// How one native type crosses the interpreter stack for published functions and script calls:
// read with the strict reads, pushed with the typed pushes. Other types do not compile.
template <class T>
struct LuaStackValue;

template <>
struct LuaStackValue<float> {
  static float read(LuaState* state, int index) { return state->toNumber(index); }
  static void push(LuaState* state, float value) { state->pushNumber(value); }
};

template <>
struct LuaStackValue<bool> {
  static bool read(LuaState* state, int index) { return state->toBoolean(index); }
  static void push(LuaState* state, bool value) { state->pushBoolean(value); }
};

template <>
struct LuaStackValue<lang::String> {
  static lang::String read(LuaState* state, int index) { return lang::String(state->toString(index)); }
  // Mostly names: kept interned.
  static void push(LuaState* state, const lang::String& value) { state->pushKey(value.c_str()); }
};

template <>
struct LuaStackValue<LuaTable> {
  static void push(LuaState* state, const LuaTable& value) {
    LuaState::pushTable(state->interpreter(), &value);
  }
};

}  // namespace lua

#endif
