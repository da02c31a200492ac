#ifndef LUA_LUATABLEWRITER_H
#define LUA_LUATABLEWRITER_H

#include <lang/Array.h>
#include <lang/String.h>

#include <cstddef>

struct lua_State;

namespace io {
class OutputStream;
}

namespace lua {

// Builds the Lua table text of values on one interpreter's stack. The text is handed to the stream
// in one piece, so a refused table leaves nothing half-written behind.
class LuaTableWriter {
 public:
  explicit LuaTableWriter(lua_State* lua);

  // Entries of the table at index: string keys as "key = value" lines (with a comma when nested),
  // positional values before the first keyed entry comma-joined on one line inside braces. At the
  // top level (not nested) each entry is an assignment statement, so keys that are not names are
  // refused there.
  void writeTable(int index, int indent, bool nested);
  void writeValue(int index, int indent);
  void flush(io::OutputStream* out) const;

 private:
  lua_State* m_lua;
  lang::String m_text;
  // The tables being written, outermost first: meeting one again inside itself would never end.
  lang::Array<const void*> m_openTables;

  void enterTable(int index);
  void writeKeyedEntry(int indent, bool nested, bool afterPositional);
  void writeKey(int index);
  void writeTopLevelName(int index);
  bool isGlobalsKey(int index) const;
  bool isBareKey(int index) const;
  void appendKey(int index);
  void writeIndent(int indent);
  void writeNumber(float value);
  void writeQuoted(const char* text, size_t length);
  int absoluteIndex(int index) const;
};

}  // namespace lua

#endif
