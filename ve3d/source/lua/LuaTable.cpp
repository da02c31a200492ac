/*
 * Gives native code a handle to a script table, held through a registry slot so that the collector
 * keeps the table alive. Each copy of a handle takes its own slot for the same table, so a write
 * through one shows in the others. Getters and type tests run through readAt and setters through
 * writeAt, which access the table raw, without metamethods, and leave the stack as they found it.
 * Reading runs a data file with the table as its environment; writing turns the entries back into
 * text.
 */
#include <lua/LuaTable.h>

#include <io/InputStream.h>
#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include "DataReadLimits.h"
#include "LuaTableWriter.h"

#include <lua.h>

namespace lua {

namespace {

void pushKey(LuaState* state, const char* key) {
  state->pushKey(key);
}

void pushKey(LuaState* state, const lang::String& key) {
  state->pushKey(key.c_str());
}

// Integer keys stay numbers, so entry 1 and entry "1" are different entries.
void pushKey(LuaState* state, int key) {
  lua_pushinteger(state->interpreter(), key);
}

bool isBooleanValue(lua_State* lua) {
  return lua_type(lua, -1) == LUA_TBOOLEAN;
}

bool isTableValue(lua_State* lua) {
  return lua_type(lua, -1) == LUA_TTABLE;
}

// Also true for a string that converts, such as "12"; a strict test would compare lua_type as the
// two tests above do.
bool isNumberValue(lua_State* lua) {
  return lua_isnumber(lua, -1) != 0;
}

// Numbers count as strings here, since the interpreter converts them on demand.
bool isStringValue(lua_State* lua) {
  return lua_isstring(lua, -1) != 0;
}

// Only nil and false are false: a missing entry reads as false, but 0 and "" read as true.
bool truthValue(lua_State* lua) {
  return lua_toboolean(lua, -1) != 0;
}

// Gives 0 for a value that does not convert, a missing entry included.
float numberValue(lua_State* lua) {
  return lua_tonumber(lua, -1);
}

auto numberValueOr(float otherwise) {
  return [otherwise](lua_State* lua) { return isNumberValue(lua) ? numberValue(lua) : otherwise; };
}

// A number is converted to text in its stack slot, so the table's own entry stays a number. Nil,
// booleans and tables give an empty string.
lang::String textValue(lua_State* lua) {
  size_t length = 0;
  const char* text = lua_tolstring(lua, -1, &length);
  return text ? lang::String(text, static_cast<int>(length)) : lang::String();
}

}  // namespace

LuaTable::LuaTable() : m_state(nullptr), m_ref(-1) {}

LuaTable::LuaTable(LuaState* state) : m_state(state), m_ref(-1) {
  if (!state) return;
  lua_createtable(interpreter(), 0, 0);
  m_ref = state->popReference();
}

LuaTable::LuaTable(LuaState* state, int index) : m_state(state), m_ref(-1) {
  // popReference takes its value off the stack, so a copy is pushed and the caller's slot stays.
  lua_pushvalue(interpreter(), index);
  m_ref = state->popReference();
}

LuaTable::LuaTable(const LuaTable& other) : LuaTable() {
  *this = other;
}

LuaTable::~LuaTable() {
  releaseTable();
}

// Shares the other's table instead of copying its entries. The new reference is taken before the
// old one is released: on self-assignment, releasing first would overwrite the slot with false
// before it was read. An empty source leaves this handle empty.
LuaTable& LuaTable::operator=(const LuaTable& other) {
  LuaState* state = nullptr;
  int ref = -1;
  if (other.m_state && other.m_ref >= 0) {
    other.pushSelf(other.interpreter());
    ref = other.m_state->popReference();
    state = other.m_state;
  }
  releaseTable();
  m_state = state;
  m_ref = ref;
  return *this;
}

lua_State* LuaTable::interpreter() const {
  return m_state->interpreter();
}

void LuaTable::pushSelf(lua_State* lua) const {
  lua_rawgeti(lua, LUA_REGISTRYINDEX, m_ref);
}

void LuaTable::releaseTable() {
  if (m_ref >= 0) m_state->releaseReference(m_ref);
  // A released slot may be handed out again, so forgetting it keeps a second release from putting
  // it on the free list twice.
  m_ref = -1;
}

// Leaves exactly one value on the stack, nil for a missing entry, and the caller must pop it; the
// table pushed for the lookup is removed from beneath it.
void LuaTable::pushMember(const char* name) const {
  lua_State* lua = interpreter();
  pushSelf(lua);
  m_state->pushKey(name);
  lua_rawget(lua, -2);
  lua_remove(lua, -2);
}

// The guard drops the value after read has built its result, so read must return something that
// does not point into the stack.
template <class K, class Read>
auto LuaTable::readAt(const K& key, Read read) const {
  lua_State* lua = interpreter();
  LuaStackRestore guard(lua);
  pushSelf(lua);
  pushKey(m_state, key);
  lua_rawget(lua, -2);
  return read(lua);
}

// A missing entry is an error too, reported as type NIL. The exception passes through readAt,
// whose guard restores the stack while unwinding.
template <class K>
LuaTable LuaTable::tableAt(const K& key) const {
  return readAt(key, [&](lua_State* lua) {
    int type = lua_type(lua, -1);
    if (type != LUA_TTABLE)
      lang::throwError(
          LuaException(lang::Format("Tried to get value {0} from table, but type was {1} instead of {2}", key,
                                    LuaState::toString(static_cast<LuaState::Type>(type)), "TABLE")));
    return LuaTable(m_state, -1);
  });
}

// push must add exactly one value: lua_rawset then finds the table at -3, the key at -2 and the
// value at -1. Pushing nil deletes the entry.
template <class K, class Push>
void LuaTable::writeAt(const K& key, Push push) {
  lua_State* lua = interpreter();
  LuaStackRestore guard(lua);
  pushSelf(lua);
  pushKey(m_state, key);
  push(lua);
  lua_rawset(lua, -3);
}

bool LuaTable::isBoolean(int index) const {
  return readAt(index, isBooleanValue);
}

bool LuaTable::isBoolean(const char* key) const {
  return readAt(key, isBooleanValue);
}

bool LuaTable::isBoolean(const lang::String& key) const {
  return readAt(key, isBooleanValue);
}

bool LuaTable::isTable(int index) const {
  return readAt(index, isTableValue);
}

bool LuaTable::isTable(const char* key) const {
  return readAt(key, isTableValue);
}

bool LuaTable::isTable(const lang::String& key) const {
  return readAt(key, isTableValue);
}

bool LuaTable::isNumber(int index) const {
  return readAt(index, isNumberValue);
}

bool LuaTable::isNumber(const char* key) const {
  return readAt(key, isNumberValue);
}

bool LuaTable::isNumber(const lang::String& key) const {
  return readAt(key, isNumberValue);
}

bool LuaTable::isString(int index) const {
  return readAt(index, isStringValue);
}

bool LuaTable::isString(const char* key) const {
  return readAt(key, isStringValue);
}

bool LuaTable::isString(const lang::String& key) const {
  return readAt(key, isStringValue);
}

bool LuaTable::getBoolean(int index) const {
  return readAt(index, truthValue);
}

bool LuaTable::getBoolean(const char* key) const {
  return readAt(key, truthValue);
}

bool LuaTable::getBoolean(const lang::String& key) const {
  return readAt(key, truthValue);
}

float LuaTable::getNumber(int index) const {
  return readAt(index, numberValue);
}

float LuaTable::getNumber(const char* key) const {
  return readAt(key, numberValue);
}

float LuaTable::getNumber(const lang::String& key) const {
  return readAt(key, numberValue);
}

// The fallback serves any value that is not numeric, not just a missing one: with 5 as fallback,
// true gives 5 and "12" gives 12.
float LuaTable::getNumber(int index, float otherwise) const {
  return readAt(index, numberValueOr(otherwise));
}

float LuaTable::getNumber(const char* key, float otherwise) const {
  return readAt(key, numberValueOr(otherwise));
}

float LuaTable::getNumber(const lang::String& key, float otherwise) const {
  return readAt(key, numberValueOr(otherwise));
}

lang::String LuaTable::getString(int index) const {
  return readAt(index, textValue);
}

lang::String LuaTable::getString(const char* key) const {
  return readAt(key, textValue);
}

LuaTable LuaTable::getTable(int index) const {
  return tableAt(index);
}

LuaTable LuaTable::getTable(const char* key) const {
  return tableAt(key);
}

LuaTable LuaTable::getTable(const lang::String& key) const {
  return tableAt(key);
}

// Counts every pair by walking the table, unlike the script's # operator: {10, 20, x = 3} gives 3.
// The cost grows with the table.
int LuaTable::size() const {
  lua_State* lua = interpreter();
  LuaStackRestore guard(lua);
  pushSelf(lua);
  lua_pushnil(lua);
  int pairs = 0;
  while (lua_next(lua, -2)) {
    ++pairs;
    // Pops the value only, as lua_next needs the key to find the next pair.
    lua_pop(lua, 1);
  }
  return pairs;
}

void LuaTable::setBoolean(const char* key, bool value) {
  writeAt(key, [value](lua_State* lua) { lua_pushboolean(lua, value); });
}

void LuaTable::setBoolean(const lang::String& key, bool value) {
  writeAt(key, [value](lua_State* lua) { lua_pushboolean(lua, value); });
}

void LuaTable::setNumber(const char* key, float value) {
  writeAt(key, [value](lua_State* lua) { lua_pushnumber(lua, value); });
}

void LuaTable::setNumber(int index, float value) {
  writeAt(index, [value](lua_State* lua) { lua_pushnumber(lua, value); });
}

void LuaTable::setString(const char* key, const char* value) {
  writeAt(key, [value](lua_State* lua) { lua_pushstring(lua, value); });
}

// Passed on as a C string, so the text ends at its first zero byte.
void LuaTable::setString(const char* key, const lang::String& value) {
  setString(key, value.c_str());
}

void LuaTable::setString(int index, const lang::String& value) {
  writeAt(index, [&value](lua_State* lua) { LuaState::pushString(lua, value); });
}

// A null or empty handle pushes nil, which removes the entry.
void LuaTable::setTable(const char* key, const LuaTable* value) {
  writeAt(key, [value](lua_State* lua) { LuaState::pushTable(lua, value); });
}

void LuaTable::setTable(const char* key, const LuaTable& value) {
  setTable(key, &value);
}

void LuaTable::setTable(const lang::String& key, const LuaTable& value) {
  writeAt(key, [&value](lua_State* lua) { LuaState::pushTable(lua, &value); });
}

void LuaTable::setTable(int index, const LuaTable& value) {
  writeAt(index, [&value](lua_State* lua) { LuaState::pushTable(lua, &value); });
}

void LuaTable::remove(const lang::String& key) {
  writeAt(key, lua_pushnil);
}

// The text is collected in the writer and flushed last, so a table the writer refuses, such as one
// containing itself, leaves nothing in the stream.
void LuaTable::write(io::OutputStream* out, int indent, bool nested) const {
  lua_State* lua = interpreter();
  LuaStackRestore guard(lua);
  pushSelf(lua);
  LuaTableWriter writer(lua);
  writer.writeTable(-1, indent, nested);
  writer.flush(out);
}

// The index is a stack position, not a key of this table, which only supplies the interpreter.
void LuaTable::writeValue(io::OutputStream* out, int index, int indent) const {
  LuaStackRestore guard(interpreter());
  LuaTableWriter writer(interpreter());
  writer.writeValue(index, indent);
  writer.flush(out);
}

// Names the chunk assigns become entries of this table, and those set before a failure remain.
// Only source text is accepted. The budgets are destroyed in reverse order, so the memory limit is
// lifted before the string methods are put back.
void LuaTable::read(io::InputStream* in) {
  lang::String name = in->toString();
  DataWorkBudget work(interpreter());
  DataMemoryBudget memory(m_state);
  try {
    m_state->compileSource(in, in->available(), name, this);
  } catch (const LuaException&) {
    // Other script errors pass on unchanged; a refused allocation is reported by file name and
    // limit, 128 MB from 128 << 20 bytes shifted back by 20.
    if (!memory.exhausted()) throw;
    lang::throwError(LuaException(lang::Format("Data file {0} needs more than {1} MB of memory", name,
                                               static_cast<int>(DataMemoryBudget::BYTES >> 20))));
  }
}

}  // namespace lua
