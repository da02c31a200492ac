/*
 * Gives script errors their own type, so handlers can tell them from other lang::Exception
 * failures.
 */
#ifndef LUA_LUAEXCEPTION_H
#define LUA_LUAEXCEPTION_H

#include <lang/Exception.h>

namespace lua {

// Script error.
class LuaException : public lang::Exception {
 public:
  LuaException() = default;
  explicit LuaException(const lang::Format& msg) : lang::Exception(msg) {}
};

}  // namespace lua

#endif
