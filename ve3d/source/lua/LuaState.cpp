#include <lua/LuaState.h>

#include <io/InputStream.h>
#include <lang/Format.h>
#include <lua/LuaException.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaStackRestore.h>

#include <lauxlib.h>
#include <lualib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace lua {

namespace {

const int ERROR_BUFFER_SIZE = 2000;
const int TYPE_TRACE_BUFFER_SIZE = 1000;
const int MAX_TRACE_LEVELS = 10;
const int CHUNK_PIECE_SIZE = 2048;
// Script error values without a text form (nil, booleans, tables, error() without arguments).
const char NOT_A_STRING[] = "(error object is not a string)";

// The libraries scripts get, in opening order; the debug library is left out.
const luaL_Reg libsToOpen[] = {
    {"", luaopen_base},
    {LUA_LOADLIBNAME, luaopen_package},
    {LUA_TABLIBNAME, luaopen_table},
    {LUA_IOLIBNAME, luaopen_io},
    {LUA_OSLIBNAME, luaopen_os},
    {LUA_STRLIBNAME, luaopen_string},
    {LUA_MATHLIBNAME, luaopen_math},
    {nullptr, nullptr},
};

// Appends as much of text as fits in size bytes with the terminating zero: cut, never overflowing.
void appendText(char* buffer, int size, const char* text) {
  int used = static_cast<int>(std::strlen(buffer));
  int room = size - 1 - used;
  if (room <= 0) return;
  int n = std::min(static_cast<int>(std::strlen(text)), room);
  std::memcpy(buffer + used, text, n);
  buffer[used + n] = 0;
}

}  // namespace

// What lua_load asks for more of: pieces of the stream, never more than the chunk's size. Nothing
// may be thrown through the interpreter's C frames, so a read failure is kept and rethrown after.
struct LuaState::ChunkReader {
  io::InputStream* in;
  int remaining;
  bool acceptPrecompiled;
  bool firstPiece;
  bool refusedPrecompiled;
  std::exception_ptr readFailure;
  char buffer[CHUNK_PIECE_SIZE];

  ChunkReader(io::InputStream* in, int size, bool acceptPrecompiled)
      : in(in),
        remaining(size),
        acceptPrecompiled(acceptPrecompiled),
        firstPiece(true),
        refusedPrecompiled(false) {}

  const char* next(size_t* size) {
    *size = 0;
    int n = remaining > 0 ? readPiece() : 0;
    if (n <= 0) {
      remaining = 0;
      return nullptr;
    }
    // Precompiled chunks are not verified by the interpreter: data must not be able to bring one.
    if (firstPiece && !acceptPrecompiled && buffer[0] == LUA_SIGNATURE[0]) {
      refusedPrecompiled = true;
      remaining = 0;
      return nullptr;
    }
    firstPiece = false;
    remaining -= n;
    *size = n;
    return buffer;
  }

  int readPiece() {
    try {
      return in->read(buffer, std::min(remaining, CHUNK_PIECE_SIZE));
    } catch (...) {
      readFailure = std::current_exception();
      return 0;
    }
  }

  void throwFailure(const lang::String& name) const {
    if (readFailure) std::rethrow_exception(readFailure);
    if (refusedPrecompiled)
      lang::throwError(LuaException(
          lang::Format("Error while compiling Lua: {0}", name + ": precompiled chunks are not accepted")));
  }
};

LuaState::LuaState() : m_lua(lua_newstate(&allocate, &m_memory)) {
  if (!m_lua) lang::throwError(LuaException(lang::Format("Failed to initialized Lua interpreter")));
  try {
    openLibraries();
  } catch (...) {
    lua_close(m_lua);
    throw;
  }
}

LuaState::~LuaState() {
  m_globals = LuaTable();
  lua_close(m_lua);
}

void* LuaState::allocate(void* data, void* block, size_t oldSize, size_t newSize) {
  Memory* memory = static_cast<Memory*>(data);
  if (newSize == 0) {
    std::free(block);
    memory->used -= oldSize;
    return nullptr;
  }
  // Only growth can be refused: the interpreter counts on shrinking blocks never failing.
  if (newSize > oldSize && newSize - oldSize > memory->limit - std::min(memory->used, memory->limit)) {
    ++memory->refusals;
    return nullptr;
  }
  void* grown = std::realloc(block, newSize);
  if (grown) memory->used = memory->used - oldSize + newSize;
  return grown;
}

void LuaState::openLibraries() {
  lua_atpanic(m_lua, &handleError);
  for (const luaL_Reg* lib = libsToOpen; lib->func; ++lib) {
    lua_pushcfunction(m_lua, lib->func);
    lua_pushstring(m_lua, lib->name);
    lua_call(m_lua, 1, 0);
  }
  lua_pushcfunction(m_lua, &nativeFunction<&scriptError>);
  lua_setfield(m_lua, LUA_GLOBALSINDEX, "error");
  lua_pushcfunction(m_lua, &traceError);
  m_traceError = luaL_ref(m_lua, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(m_lua, m_lua);
  lua_pushlightuserdata(m_lua, this);
  lua_rawset(m_lua, LUA_REGISTRYINDEX);
  m_globals = toTable(LUA_GLOBALSINDEX);
}

void LuaState::compile(io::InputStream* in, int size, const lang::String& name, LuaTable* env) {
  load(in, size, name, env, true);
}

void LuaState::compileSource(io::InputStream* in, int size, const lang::String& name, LuaTable* env) {
  load(in, size, name, env, false);
}

void LuaState::load(io::InputStream* in, int size, const lang::String& name, LuaTable* env,
                    bool acceptPrecompiled) {
  LuaStackRestore guard(this);
  ChunkReader reader(in, size, acceptPrecompiled);
  int status = lua_load(m_lua, &loadFile, &reader, name.c_str());
  reader.throwFailure(name);
  handleLoadResult(status, env);
}

const char* LuaState::loadFile(lua_State*, void* data, size_t* size) {
  return static_cast<ChunkReader*>(data)->next(size);
}

void LuaState::handleLoadResult(int status, LuaTable* env) {
  if (status != 0) {
    checkType(-1, TYPE_STRING);
    lang::throwError(LuaException(lang::Format("Error while compiling Lua: {0}", lua_tostring(m_lua, -1))));
  }
  if (env) {
    pushTable(m_lua, env);
    checkType(-2, TYPE_FUNCTION);
    checkType(-1, TYPE_TABLE);
    lua_setfenv(m_lua, -2);
  }
  callProtected(0);
}

// A chunk's errors end at its own protected call: however deep in script frames the chunk was
// loaded (a data file read by a native function that a script called), the interpreter unwinds
// only the chunk's frames, and the caller gets lua::LuaException with the call stack where the
// error arose.
void LuaState::callProtected(int nargs) {
  const int handler = lua_gettop(m_lua) - nargs;
  // Made once: nothing here may allocate, for an allocation refused outside the protected call
  // would unwind the caller's script frames.
  lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_traceError);
  lua_insert(m_lua, handler);
  const int status = lua_pcall(m_lua, nargs, 0, handler);
  if (status == 0) {
    lua_remove(m_lua, handler);
    return;
  }
  const char* message = lua_tostring(m_lua, -1);
  rethrowPendingError(message);
  lang::throwError(LuaException(lang::Format("{0}", lang::String(message ? message : NOT_A_STRING))));
}

// The message handler of callProtected: the call stack joins an error the interpreter raised. A
// native function's error (error() among them) already carries its own.
int LuaState::traceError(lua_State* lua) {
  const char* message = lua_tostring(lua, 1);
  LuaState* state = fromInterpreter(lua);
  if (!message || (state && state->m_pendingException && state->m_pendingMessage == message)) return 1;
  char buffer[ERROR_BUFFER_SIZE] = {};
  appendText(buffer, sizeof buffer, message);
  appendStackTrace(buffer, sizeof buffer, lua);
  lua_pushstring(lua, buffer);
  return 1;
}

void LuaState::call(int nargs, int nresults) {
  lua_call(m_lua, nargs, nresults);
}

void LuaState::throwTypeMismatch(int index, Type expected, int found) const {
  char trace[TYPE_TRACE_BUFFER_SIZE] = {};
  appendStackTrace(trace, sizeof trace, m_lua);
  lang::throwError(LuaException(lang::Format("Excepted type {0} at stack position {1} but found {2}{3}",
                                             toString(expected), index, toString(static_cast<Type>(found)),
                                             lang::String(trace))));
}

const char* LuaState::toString(Type type) {
  switch (type) {
    case TYPE_NIL:
      return "NIL";
    case TYPE_BOOLEAN:
      return "BOOLEAN";
    case TYPE_LIGHTUSERDATA:
      return "LIGHTUSERDATA";
    case TYPE_NUMBER:
      return "NUMBER";
    case TYPE_STRING:
      return "STRING";
    case TYPE_TABLE:
      return "TABLE";
    case TYPE_FUNCTION:
      return "FUNCTION";
    case TYPE_USERDATA:
      return "USERDATA";
    case TYPE_THREAD:
      return "THREAD";
    default:
      return "INVALID";
  }
}

int LuaState::handleError(lua_State* lua) {
  if (LuaState* state = fromInterpreter(lua)) state->rethrowPendingError(lua_tostring(lua, -1));
  throwErrorWithTrace(lua);
}

// The script's error(message [, level]): the message is the first argument, whatever follows.
int LuaState::scriptError(lua_State* lua) {
  lua_settop(lua, 1);
  throwErrorWithTrace(lua);
}

void LuaState::throwErrorWithTrace(lua_State* lua) {
  char buffer[ERROR_BUFFER_SIZE] = {};
  const char* message = lua_tostring(lua, -1);
  appendText(buffer, sizeof buffer, message ? message : NOT_A_STRING);
  appendStackTrace(buffer, sizeof buffer, lua);
  // The text is taken literally: braces in a script message are no placeholders.
  lang::throwError(LuaException(lang::Format("{0}", lang::String(buffer))));
}

void LuaState::appendStackTrace(char* buffer, int size, lua_State* lua) {
  lua_Debug level;
  int delivered = 0;
  // Level 0 is the running native function itself.
  while (delivered < MAX_TRACE_LEVELS && lua_getstack(lua, delivered + 1, &level) &&
         lua_getinfo(lua, "Snl", &level)) {
    if (delivered == 0) appendText(buffer, size, "\nCall stack:\n");
    char line[24];
    std::snprintf(line, sizeof line, "(%i)\n", level.currentline);
    appendText(buffer, size, level.source);
    appendText(buffer, size, line);
    ++delivered;
  }
  appendText(buffer, size, delivered > 0 ? "(end)\n" : " (call stack not available)");
}

void LuaState::rememberPendingError(lua_State* lua, const lang::String& message) {
  if (LuaState* state = fromInterpreter(lua)) {
    state->m_pendingException = std::current_exception();
    state->m_pendingMessage = message;
  }
  pushString(lua, message);
}

void LuaState::rethrowPendingError(const char* message) {
  std::exception_ptr pending = m_pendingException;
  m_pendingException = nullptr;
  // A protected call may have taken the pending error; then this is another one.
  if (pending && message && m_pendingMessage == message) std::rethrow_exception(pending);
}

LuaState* LuaState::fromInterpreter(lua_State* lua) {
  lua_pushlightuserdata(lua, lua);
  lua_rawget(lua, LUA_REGISTRYINDEX);
  auto* state = static_cast<LuaState*>(lua_touserdata(lua, -1));
  lua_pop(lua, 1);
  return state;
}

void LuaState::throwCalledFromCoroutine() {
  lang::throwError(LuaException(lang::Format("Native functions cannot be called from a coroutine")));
}

void LuaState::pushDispatchClosure(const LuaFunctor& functor, lua_CFunction dispatcher) {
  new (lua_newuserdata(m_lua, sizeof(DispatchData))) DispatchData{this, functor};
  lua_pushcclosure(m_lua, dispatcher, 1);
}

int LuaState::top() const {
  return lua_gettop(m_lua);
}

int LuaState::type(int index) const {
  return lua_type(m_lua, index);
}

bool LuaState::isBoolean(int index) const {
  return lua_isboolean(m_lua, index);
}

bool LuaState::isString(int index) const {
  return lua_isstring(m_lua, index) != 0;
}

bool LuaState::isNumber(int index) const {
  return lua_isnumber(m_lua, index) != 0;
}

void LuaState::push(int index) {
  lua_pushvalue(m_lua, index);
}

void LuaState::pop(int n) {
  lua_pop(m_lua, n);
}

void LuaState::pushNil() {
  lua_pushnil(m_lua);
}

void LuaState::pushString(const char* text) {
  pushString(m_lua, text);
}

void LuaState::pushString(const lang::String& text) {
  pushString(m_lua, text);
}

void LuaState::pushString(lua_State* lua, const char* text) {
  lua_pushstring(lua, text);
}

void LuaState::pushString(lua_State* lua, const lang::String& text) {
  lua_pushstring(lua, text.c_str());
}

void LuaState::pushLightUserData(void* pointer) {
  lua_pushlightuserdata(m_lua, pointer);
}

void LuaState::pushCClosure(lua_CFunction function, int upvalues) {
  lua_pushcclosure(m_lua, function, upvalues);
}

void LuaState::newTable() {
  lua_newtable(m_lua);
}

void LuaState::pushTable(lua_State* lua, const LuaTable* table) {
  if (table && !table->isEmpty())
    lua_rawgeti(lua, LUA_REGISTRYINDEX, table->reference());
  else
    lua_pushnil(lua);
}

// The entry for text's address is taken over by text, pushed the interpreter's way.
void LuaState::pushAndKeepKey(const char* text) {
  lua_pushstring(m_lua, text);
  size_t length = 0;
  const char* interned = lua_tolstring(m_lua, -1, &length);
  if (!interned || length > KEPT_KEY_LENGTH) return;
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  KeptKey& key = m_keptKeys[keptKeyIndex(address)];
  lua_pushvalue(m_lua, -1);
  if (key.reference < 0)
    key.reference = luaL_ref(m_lua, LUA_REGISTRYINDEX);
  else
    lua_rawseti(m_lua, LUA_REGISTRYINDEX, key.reference);
  key.address = address;
  key.text = interned;
  key.length = length;
}

int LuaState::popReference() {
  if (m_freeReferences.empty()) {
    if (m_freeReferences.capacity() <= m_references) m_freeReferences.reserve(2 * m_references + 16);
    const int reference = luaL_ref(m_lua, LUA_REGISTRYINDEX);
    ++m_references;
    return reference;
  }
  const int reference = m_freeReferences.back();
  lua_rawseti(m_lua, LUA_REGISTRYINDEX, reference);
  m_freeReferences.pop_back();
  return reference;
}

void LuaState::releaseReference(int reference) {
  // False, not nil: a nil slot would be the auxiliary library's to hand out again.
  lua_pushboolean(m_lua, false);
  lua_rawseti(m_lua, LUA_REGISTRYINDEX, reference);
  m_freeReferences.push_back(reference);
}

void LuaState::setTable(int index) {
  checkType(index, TYPE_TABLE);
  lua_settable(m_lua, index);
}

void LuaState::rawSetI(int index, int n) {
  checkType(index, TYPE_TABLE);
  lua_rawseti(m_lua, index, n);
}

bool LuaState::next(int index) {
  checkType(index, TYPE_TABLE);
  return lua_next(m_lua, index) != 0;
}

LuaTable LuaState::toTable(int index) {
  checkType(index, TYPE_TABLE);
  return LuaTable(this, index);
}

}  // namespace lua
