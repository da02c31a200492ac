#ifndef SCRIPTS_H
#define SCRIPTS_H

#include <lua/LuaCall.h>
#include <lua/LuaTable.h>

// The game's scripts as a binding reaches them: a handle on their global table, whose entries it
// reads and writes as any table's, and through which it calls their functions by name. It holds
// the table, not the object that publishes into it.
class Scripts : public lua::LuaTable {
 public:
  explicit Scripts(const lua::LuaTable& globals) : lua::LuaTable(globals) {}

  // See lua::callFunction.
  template <class... A>
  void call(const char* name, const A&... arguments) const {
    lua::callFunction(*this, name, arguments...);
  }
};

#endif
