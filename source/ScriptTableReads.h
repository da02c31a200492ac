#ifndef SCRIPTTABLEREADS_H
#define SCRIPTTABLEREADS_H

#include <lua/LuaTable.h>

// Lenient reads of script table entries: a missing entry, or one of another kind, gives the default.
// Numeric strings count as numbers; only true and false count as booleans.
inline float numberOr(const lua::LuaTable& table, const char* key, float otherwise) {
  return table.isNumber(key) ? table.getNumber(key) : otherwise;
}

inline bool booleanOr(const lua::LuaTable& table, const char* key, bool otherwise) {
  return table.isBoolean(key) ? table.getBoolean(key) : otherwise;
}

#endif
