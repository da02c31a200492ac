#include "DataReadLimits.h"

#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace lua {

namespace {

// The instruction count hook runs every this many instructions and charges them all at once.
const int INSTRUCTIONS_PER_CHARGE = 1000;

// The registry key under which the armed budget is found (a light userdata of its address).
const char s_budgetKey = 0;

DataWorkBudget* budgetOf(lua_State* lua) {
  lua_pushlightuserdata(lua, const_cast<char*>(&s_budgetKey));
  lua_rawget(lua, LUA_REGISTRYINDEX);
  auto* budget = static_cast<DataWorkBudget*>(lua_touserdata(lua, -1));
  lua_pop(lua, 1);
  return budget;
}

void chargeInstructions(lua_State* lua, lua_Debug*) {
  budgetOf(lua)->charge(lua, INSTRUCTIONS_PER_CHARGE);
}

// The matcher's worst case for a subject of n bytes and a pattern of m: it may try every start
// position, each item that can match several lengths (?, *, +, -, a balance %b, a back reference)
// may try every length with the rest of the pattern, and every try walks the pattern.
double patternCost(size_t subject, const char* pattern, size_t length, bool plain) {
  int choices = 0;
  for (size_t i = 0; !plain && i < length; ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < length) {
      const unsigned char escaped = static_cast<unsigned char>(pattern[++i]);
      if (escaped == 'b' || std::isdigit(escaped)) ++choices;
    } else if (c == '?' || c == '*' || c == '+' || c == '-') {
      ++choices;
    }
  }
  return std::pow(double(subject) + 1, choices + 1) * (double(length) + 1);
}

// find, match, gmatch and gsub take (subject, pattern, ...); find's fourth argument asks for a
// plain search. A gmatch iterator is paid for in full when it is made. Arguments the library
// refuses cost nothing: the call fails anyway.
double patternCallCost(lua_State* lua, bool plainAllowed) {
  size_t subject = 0, length = 0;
  if (!lua_isstring(lua, 1) || !lua_isstring(lua, 2)) return 0;
  lua_tolstring(lua, 1, &subject);
  const char* pattern = lua_tolstring(lua, 2, &length);
  return patternCost(subject, pattern, length, plainAllowed && lua_toboolean(lua, 4));
}

double findCost(lua_State* lua) {
  return patternCallCost(lua, true);
}

double matchCost(lua_State* lua) {
  return patternCallCost(lua, false);
}

// A repetition costs a unit per repetition and per byte of its result, which the library builds a
// byte at a time. One larger than the memory budget is asked for at once instead, so that it is
// refused for its memory before any of that work.
double repCost(lua_State* lua) {
  size_t length = 0;
  if (!lua_isstring(lua, 1)) return 0;
  lua_tolstring(lua, 1, &length);
  const double count = std::max(0.0, double(lua_tonumber(lua, 2)));
  const double bytes = count * double(length);
  if (bytes > double(DataMemoryBudget::BYTES)) {
    lua_newuserdata(lua, size_t(std::min(bytes, double(SIZE_MAX / 2))));
    lua_pop(lua, 1);
  }
  return count + bytes;
}

// The library function (upvalue 1) after its cost is charged.
template <double (*Cost)(lua_State*)>
int chargedStringMethod(lua_State* lua) {
  budgetOf(lua)->charge(lua, Cost(lua));
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_insert(lua, 1);
  lua_call(lua, lua_gettop(lua) - 1, LUA_MULTRET);
  return lua_gettop(lua);
}

struct ChargedMethod {
  const char* name;
  lua_CFunction function;
};

const ChargedMethod CHARGED_METHODS[] = {
    {"find", &chargedStringMethod<&findCost>},    {"match", &chargedStringMethod<&matchCost>},
    {"gmatch", &chargedStringMethod<&matchCost>}, {"gfind", &chargedStringMethod<&matchCost>},
    {"gsub", &chargedStringMethod<&matchCost>},   {"rep", &chargedStringMethod<&repCost>},
};

// Pushes the metatable that strings share, or nothing (answering false) when they have none.
bool pushStringMetatable(lua_State* lua) {
  lua_pushliteral(lua, "");
  const bool found = lua_getmetatable(lua, -1) != 0;
  lua_remove(lua, found ? -2 : -1);
  return found;
}

}  // namespace

DataWorkBudget::DataWorkBudget(lua_State* lua) : m_lua(lua), m_remaining(UNITS), m_stringMethods(LUA_NOREF) {
  lua_pushlightuserdata(lua, const_cast<char*>(&s_budgetKey));
  lua_pushlightuserdata(lua, this);
  lua_rawset(lua, LUA_REGISTRYINDEX);
  installChargedStringMethods();
  // No other hooks exist (the debug library is not opened), so the destructor clears the hook.
  lua_sethook(lua, &chargeInstructions, LUA_MASKCOUNT, INSTRUCTIONS_PER_CHARGE);
}

DataWorkBudget::~DataWorkBudget() {
  lua_sethook(m_lua, nullptr, 0, 0);
  LuaStackRestore guard(m_lua);
  if (m_stringMethods != LUA_NOREF && pushStringMetatable(m_lua)) {
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_stringMethods);
    lua_setfield(m_lua, -2, "__index");
  }
  luaL_unref(m_lua, LUA_REGISTRYINDEX, m_stringMethods);
  lua_pushlightuserdata(m_lua, const_cast<char*>(&s_budgetKey));
  lua_pushnil(m_lua);
  lua_rawset(m_lua, LUA_REGISTRYINDEX);
}

void DataWorkBudget::charge(lua_State* lua, double units) {
  // NaN costs are refused too.
  if (!(units <= m_remaining)) luaL_error(lua, "data file runs too long");
  m_remaining -= units;
}

// Strings reach the string library through their metatable's __index, the one way a data file has
// into it: for the read, that table becomes a copy whose pattern functions and rep are charged.
void DataWorkBudget::installChargedStringMethods() {
  LuaStackRestore guard(m_lua);
  if (!pushStringMetatable(m_lua)) return;
  lua_getfield(m_lua, -1, "__index");
  if (!lua_istable(m_lua, -1)) return;
  lua_newtable(m_lua);
  lua_pushnil(m_lua);
  while (lua_next(m_lua, -3)) {
    lua_pushvalue(m_lua, -2);
    lua_insert(m_lua, -2);
    lua_rawset(m_lua, -4);
  }
  for (const ChargedMethod& method : CHARGED_METHODS) {
    lua_getfield(m_lua, -1, method.name);
    if (lua_isfunction(m_lua, -1)) {
      lua_pushcclosure(m_lua, method.function, 1);
      lua_setfield(m_lua, -2, method.name);
    } else {
      lua_pop(m_lua, 1);
    }
  }
  lua_setfield(m_lua, -3, "__index");
  m_stringMethods = luaL_ref(m_lua, LUA_REGISTRYINDEX);
}

DataMemoryBudget::DataMemoryBudget(LuaState* state)
    : m_state(state), m_previousLimit(state->memoryLimit()), m_refusalsBefore(state->memoryRefusals()) {
  const size_t room = state->memoryInUse() + BYTES;
  m_bounding = room < m_previousLimit;
  if (m_bounding) state->setMemoryLimit(room);
}

DataMemoryBudget::~DataMemoryBudget() {
  m_state->setMemoryLimit(m_previousLimit);
}

bool DataMemoryBudget::exhausted() const {
  return m_bounding && m_state->memoryRefusals() != m_refusalsBefore;
}

}  // namespace lua
