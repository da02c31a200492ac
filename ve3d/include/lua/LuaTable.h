#ifndef LUA_LUATABLE_H
#define LUA_LUATABLE_H

#include <lang/Object.h>
#include <lang/String.h>

struct lua_State;

namespace io {
class InputStream;
class OutputStream;
}  // namespace io

namespace lua {

class LuaState;

// Handle to one script table, held by a registry reference of its own. Reads and writes are raw (no
// metamethods), leave the interpreter stack as they found it and need a handle that is not empty.
class LuaTable : public lang::Object {
 public:
  // An empty handle.
  LuaTable();
  // A new empty table; an empty handle when state is null.
  explicit LuaTable(LuaState* state);
  LuaTable(const LuaTable& other);
  ~LuaTable() override;

  // The new reference is taken before the old one is released: assigning a handle to itself keeps
  // its table.
  LuaTable& operator=(const LuaTable& other);

  LuaState* luaState() const { return m_state; }
  bool isEmpty() const { return m_ref < 0; }
  // Registry reference of the table; -1 for an empty handle.
  int reference() const { return m_ref; }

  // Pushes t[name], read raw, and leaves only that value on the stack.
  void pushMember(const char* name) const;

  bool isBoolean(int index) const;
  bool isBoolean(const char* key) const;
  bool isBoolean(const lang::String& key) const;
  bool isTable(int index) const;
  bool isTable(const char* key) const;
  bool isTable(const lang::String& key) const;
  // A number, or a string that converts to one.
  bool isNumber(int index) const;
  bool isNumber(const char* key) const;
  bool isNumber(const lang::String& key) const;
  // A string or a number.
  bool isString(int index) const;
  bool isString(const char* key) const;
  bool isString(const lang::String& key) const;

  // Loose reads: false only for nil and false.
  bool getBoolean(int index) const;
  bool getBoolean(const char* key) const;
  bool getBoolean(const lang::String& key) const;
  // Numbers and numeric strings; anything else is 0.
  float getNumber(int index) const;
  float getNumber(const char* key) const;
  float getNumber(const lang::String& key) const;
  // What isNumber accepts, read as getNumber reads it; otherwise the fallback. One lookup.
  float getNumber(int index, float otherwise) const;
  float getNumber(const char* key, float otherwise) const;
  float getNumber(const lang::String& key, float otherwise) const;
  // Strings and numbers as the interpreter formats them; anything else is the empty string.
  lang::String getString(int index) const;
  lang::String getString(const char* key) const;
  // The value must be a table: otherwise "Tried to get value {0} from table, but type was {1}
  // instead of {2}".
  LuaTable getTable(int index) const;
  LuaTable getTable(const char* key) const;
  LuaTable getTable(const lang::String& key) const;

  // Every key/value pair, not only the sequence part.
  int size() const;

  void setBoolean(const char* key, bool value);
  void setBoolean(const lang::String& key, bool value);
  void setNumber(const char* key, float value);
  void setNumber(int index, float value);
  void setString(const char* key, const char* value);
  void setString(const char* key, const lang::String& value);
  void setString(int index, const lang::String& value);
  // A null pointer or an empty handle stores nil, which removes the key.
  void setTable(const char* key, const LuaTable* value);
  void setTable(const char* key, const LuaTable& value);
  void setTable(const lang::String& key, const LuaTable& value);
  void setTable(int index, const LuaTable& value);
  void remove(const lang::String& key);

  // Writes the table as Lua table text that read brings back. What the text cannot carry is refused
  // with lua::LuaException before anything reaches the stream: a table that contains itself, tables
  // nested more than 100 levels deep inside this one (the reader's parser would refuse the text),
  // and at the top level (not nested) keys that are not names, positional ones included.
  void write(io::OutputStream* out, int indent, bool nested) const;
  // Writes the value at the stack index as Lua table text.
  void writeValue(io::OutputStream* out, int index, int indent) const;
  // Runs the stream's source text as a chunk with this table as its environment: its assignments
  // become entries of this table, and the names it reads come from this table too, so the globals
  // are reachable only through an entry that holds them (as a script object's _G does).
  // Precompiled chunks are refused, and a chunk that runs on past a fixed budget of work (its
  // instructions and the string library's pattern matching) is stopped with lua::LuaException, as
  // is one that asks for more than 128 MB of memory beyond what the interpreter held before ("Data
  // file {0} needs more than 128 MB of memory"). The chunk runs protected: its errors unwind only
  // its own frames. The limits hold only while the chunk is read.
  void read(io::InputStream* in);

 private:
  friend class LuaState;

  LuaState* m_state;
  int m_ref;

  // A handle of state to the table at the stack index.
  LuaTable(LuaState* state, int index);

  lua_State* interpreter() const;
  void pushSelf(lua_State* lua) const;
  // Drops this handle's registry reference (not the object's count: lang::Object::release).
  void releaseTable();

  // Runs read on t[key] (raw) lying on top of the stack, under a stack guard.
  template <class K, class Read>
  auto readAt(const K& key, Read read) const;
  template <class K>
  LuaTable tableAt(const K& key) const;
  // Stores what push leaves on top of the stack as t[key] (raw).
  template <class K, class Push>
  void writeAt(const K& key, Push push);
};

}  // namespace lua

#endif
