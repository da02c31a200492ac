#ifndef SCRIPTTABLEREADS_H
#define SCRIPTTABLEREADS_H

#include <lua/LuaTable.h>

// Lenient reads of script table entries: a missing entry, or one of another kind, gives the default.
// Numeric strings count as numbers; only true and false count as booleans. Keys are names or positions.
template <class Key>
float numberOr(const lua::LuaTable& table, Key key, float otherwise) {
  return table.getNumber(key, otherwise);
}

template <class Key>
bool booleanOr(const lua::LuaTable& table, Key key, bool otherwise) {
  return table.isBoolean(key) ? table.getBoolean(key) : otherwise;
}

#endif
