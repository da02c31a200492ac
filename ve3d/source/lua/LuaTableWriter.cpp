#include "LuaTableWriter.h"

#include <io/OutputStream.h>
#include <lang/Format.h>
#include <lua/LuaException.h>

#include <lua.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lua {

namespace {

// Integral values below this are written digit for digit.
const float LARGEST_PLAIN_INTEGER = 1e9f;

// The most tables open at once while writing: the written table and 100 levels of tables inside
// it. The interpreter's parser reads table constructors nested at most 198 deep, fewer when it is
// reached from inside script calls; text that it would refuse is never written.
const int MAX_OPEN_TABLES = 101;

const char* const RESERVED_WORDS[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                      "for", "function", "if",     "in",   "local",  "nil",   "not",
                                      "or",  "repeat",   "return", "then", "true",   "until", "while"};

bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9');
}

bool isReservedWord(const char* text) {
  for (const char* word : RESERVED_WORDS)
    if (std::strcmp(word, text) == 0) return true;
  return false;
}

// Whether the text can stand bare as a key: a name of the script language.
bool isName(const char* text, size_t length) {
  if (length == 0 || !isNameStart(text[0])) return false;
  for (size_t i = 1; i < length; ++i)
    if (!isNameChar(text[i])) return false;
  return !isReservedWord(text);
}

// Non-finite values as expressions that evaluate back to them.
const char* nonFiniteText(float value) {
  if (std::isnan(value)) return "0/0";
  return value > 0 ? "1/0" : "-1/0";
}

// The shortest general form from six significant digits on that reads back as the same float.
void formatFraction(char* text, size_t size, float value) {
  for (int digits = 6; digits < 9; ++digits) {
    std::snprintf(text, size, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return;
  }
  std::snprintf(text, size, "%.9g", static_cast<double>(value));
}

// Top-level entries are assignment statements: only names can be assigned there.
[[noreturn]] void throwTopLevelRefusal() {
  lang::throwError(
      LuaException(lang::Format("Cannot write keys that are not names at the top level of Lua table text")));
}

}  // namespace

LuaTableWriter::LuaTableWriter(lua_State* lua) : m_lua(lua) {}

void LuaTableWriter::writeTable(int index, int indent, bool nested) {
  index = absoluteIndex(index);
  enterTable(index);
  bool wroteAny = false;
  bool wroteKeyed = false;
  lua_pushnil(m_lua);
  while (lua_next(m_lua, index)) {
    if (lua_type(m_lua, -2) == LUA_TSTRING) {
      // The global table is never written, wherever it hangs.
      if (!isGlobalsKey(-2)) {
        writeKeyedEntry(indent, nested, wroteAny && !wroteKeyed);
        wroteAny = wroteKeyed = true;
      }
    } else if (!nested) {
      throwTopLevelRefusal();
    } else if (!wroteKeyed) {
      // Positional values lose their keys: reading numbers them in the order written.
      if (wroteAny)
        m_text += ',';
      else
        writeIndent(indent);
      writeValue(-1, indent);
      wroteAny = true;
    }
    lua_pop(m_lua, 1);
  }
  m_openTables.remove(m_openTables.size() - 1);
}

void LuaTableWriter::writeValue(int index, int indent) {
  index = absoluteIndex(index);
  switch (lua_type(m_lua, index)) {
    case LUA_TBOOLEAN:
      m_text += lua_toboolean(m_lua, index) ? "true" : "false";
      break;
    case LUA_TNUMBER:
      writeNumber(lua_tonumber(m_lua, index));
      break;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(m_lua, index, &length);
      writeQuoted(text, length);
      break;
    }
    case LUA_TTABLE:
      m_text += "{\n";
      writeTable(index, indent + 4, true);
      m_text += '\n';
      writeIndent(indent);
      m_text += '}';
      break;
    default:
      m_text += "nil";
  }
}

void LuaTableWriter::flush(io::OutputStream* out) const {
  if (m_text.length() > 0) out->write(m_text.c_str(), m_text.length());
}

void LuaTableWriter::enterTable(int index) {
  const void* table = lua_topointer(m_lua, index);
  for (const void* open : m_openTables)
    if (open == table)
      lang::throwError(LuaException(lang::Format("Cannot write a table that contains itself")));
  // Each level keeps a traversal key and a value on the stack.
  if (m_openTables.size() == MAX_OPEN_TABLES || !lua_checkstack(m_lua, 3))
    lang::throwError(LuaException(
        lang::Format("Cannot write tables nested more than {0} levels deep", MAX_OPEN_TABLES - 1)));
  m_openTables.add(table);
}

void LuaTableWriter::writeKeyedEntry(int indent, bool nested, bool afterPositional) {
  if (afterPositional) m_text += ',';
  writeIndent(indent);
  if (nested)
    writeKey(-2);
  else
    writeTopLevelName(-2);
  m_text += " = ";
  writeValue(-1, indent);
  if (nested) m_text += ',';
  m_text += '\n';
}

// A key that is not a name (digits among them) takes the bracket form so that it reads back as the
// same string key.
void LuaTableWriter::writeKey(int index) {
  if (isBareKey(index)) {
    appendKey(index);
    return;
  }
  size_t length = 0;
  const char* key = lua_tolstring(m_lua, index, &length);
  m_text += '[';
  writeQuoted(key, length);
  m_text += ']';
}

void LuaTableWriter::writeTopLevelName(int index) {
  if (!isBareKey(index)) throwTopLevelRefusal();
  appendKey(index);
}

bool LuaTableWriter::isGlobalsKey(int index) const {
  size_t length = 0;
  const char* key = lua_tolstring(m_lua, index, &length);
  return length == 2 && std::memcmp(key, "_G", 2) == 0;
}

bool LuaTableWriter::isBareKey(int index) const {
  size_t length = 0;
  const char* key = lua_tolstring(m_lua, index, &length);
  return isName(key, length);
}

void LuaTableWriter::appendKey(int index) {
  size_t length = 0;
  const char* key = lua_tolstring(m_lua, index, &length);
  m_text.append(lang::String(key, static_cast<int>(length)));
}

void LuaTableWriter::writeIndent(int indent) {
  for (int i = 0; i < indent; ++i) m_text += ' ';
}

void LuaTableWriter::writeNumber(float value) {
  char text[32];
  if (!std::isfinite(value))
    std::snprintf(text, sizeof text, "%s", nonFiniteText(value));
  else if (value == std::floor(value) && std::fabs(value) < LARGEST_PLAIN_INTEGER)
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  else
    formatFraction(text, sizeof text, value);
  m_text += text;
}

// Escaped as the interpreter's %q escapes: quotes, backslashes and line breaks cannot end the string.
void LuaTableWriter::writeQuoted(const char* text, size_t length) {
  m_text += '"';
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    switch (c) {
      case '"':
      case '\\':
      case '\n':
        m_text += '\\';
        m_text += c;
        break;
      case '\r':
        m_text += "\\r";
        break;
      case '\0':
        m_text += "\\000";
        break;
      default:
        m_text += c;
    }
  }
  m_text += '"';
}

int LuaTableWriter::absoluteIndex(int index) const {
  return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(m_lua) + index + 1;
}

}  // namespace lua
