#ifndef LUA_LUASTATE_H
#define LUA_LUASTATE_H

#include <lang/Object.h>
#include <lang/String.h>
#include <lang/Throwable.h>
#include <lua/LuaFunctor.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace io {
class InputStream;
}

namespace lua {

// The one script interpreter of the process and the native side's way into it: chunks read from
// streams, typed pushes, strict reads that demand an exact type, and script errors turned into
// lua::LuaException with the message and, where the interpreter still has it, the call stack.
class LuaState : public lang::Object {
 public:
  // The interpreter's type numbers, any int (so an unknown one is defined); messages print them with
  // toString(Type).
  enum Type : int {
    TYPE_NONE = -1,
    TYPE_NIL = 0,
    TYPE_BOOLEAN = 1,
    TYPE_LIGHTUSERDATA = 2,
    TYPE_NUMBER = 3,
    TYPE_STRING = 4,
    TYPE_TABLE = 5,
    TYPE_FUNCTION = 6,
    TYPE_USERDATA = 7,
    TYPE_THREAD = 8,
  };

  // Throws lua::LuaException "Failed to initialized Lua interpreter" when no interpreter can be made.
  LuaState();
  // Every other lua::LuaTable of this state must be gone before.
  ~LuaState() override;

  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* interpreter() const { return m_lua; }
  LuaTable& globals() { return m_globals; }

  // Bytes the interpreter holds now, as its allocator counts them.
  size_t memoryInUse() const { return m_memory.used; }
  // The most the interpreter may hold: an allocation that would grow past it fails, which the
  // interpreter reports as its "not enough memory" error. SIZE_MAX (the start value) is no limit.
  size_t memoryLimit() const { return m_memory.limit; }
  void setMemoryLimit(size_t bytes) { m_memory.limit = bytes; }
  // How many allocations the limit has refused so far.
  unsigned memoryRefusals() const { return m_memory.refusals; }

  // Loads size bytes of in as one chunk (source or precompiled) named name, gives it the
  // environment env when env is not null, and runs it in a protected call of its own: an error
  // unwinds only the chunk and leaves as lua::LuaException (a native function's exception as
  // itself), whatever script frames lie below.
  void compile(io::InputStream* in, int size, const lang::String& name, LuaTable* env);
  // The same for data that must be source text: a precompiled chunk is refused before it runs.
  void compileSource(io::InputStream* in, int size, const lang::String& name, LuaTable* env);
  // Reports a failed load or runs the loaded chunk on top of the stack.
  void handleLoadResult(int status, LuaTable* env);
  // Calls the function below the nargs arguments on top of the stack, protected, discarding its
  // results; an error leaves as lua::LuaException carrying the script call stack.
  void callProtected(int nargs);
  // Unprotected: a script error leaves as lua::LuaException.
  void call(int nargs, int nresults);

  // Throws "Excepted type {0} at stack position {1} but found {2}{3}" unless the value at index has
  // exactly the type expected.
  void checkType(int index, Type expected) {
    int found = lua_type(m_lua, index);
    if (found != expected) throwTypeMismatch(index, expected, found);
  }
  static const char* toString(Type type);

  // The panic function: turns the error value on top of the stack into lua::LuaException.
  static int handleError(lua_State* lua);
  // Appends "\nCall stack:\n", one "source(line)\n" per script level (at most 10) and "(end)\n", or
  // " (call stack not available)"; cut to fit size bytes with the terminating zero.
  static void appendStackTrace(char* buffer, int size, lua_State* lua);
  // The chunk reader compile hands to lua_load.
  static const char* loadFile(lua_State* lua, void* data, size_t* size);
  // The state and the functor of the running published closure, which carries them in its one upvalue
  // (see pushDispatchClosure): no registry lookup on the way into every call.
  static void getDispatchData(lua_State* lua, LuaState** state, LuaFunctor* functor) {
    const auto* data = static_cast<const DispatchData*>(lua_touserdata(lua, lua_upvalueindex(1)));
    // Published functions read and push on the main interpreter stack, not on a coroutine's.
    if (lua != data->state->m_lua) throwCalledFromCoroutine();
    *state = data->state;
    *functor = data->functor;
  }
  // Pushes a closure of dispatcher that getDispatchData answers this state and functor for.
  void pushDispatchClosure(const LuaFunctor& functor, lua_CFunction dispatcher);

  // Runs the body of a published native function: an exception leaving it becomes a script error
  // carrying its message, so the interpreter unwinds its own bookkeeping. When that error reaches
  // native code unprotected, the original exception is thrown on there. The interpreter's own errors
  // pass through untouched.
  static int callNative(lua_State* lua, lua_CFunction body) {
    try {
      return body(lua);
    } catch (const lang::Throwable& e) {
      rememberPendingError(lua, e.getMessage().format());
    } catch (const std::exception& e) {
      rememberPendingError(lua, e.what());
    }
    return lua_error(lua);
  }

  int top() const;
  int type(int index) const;
  bool isBoolean(int index) const;
  bool isString(int index) const;
  bool isNumber(int index) const;

  void push(int index);
  void pop(int n);
  void pushNil();
  void pushBoolean(bool value) { lua_pushboolean(m_lua, value); }
  void pushNumber(float value) { lua_pushnumber(m_lua, value); }
  void pushString(const char* text);
  void pushString(const lang::String& text);
  static void pushString(lua_State* lua, const char* text);
  static void pushString(lua_State* lua, const lang::String& text);
  void pushLightUserData(void* pointer);
  void pushCClosure(lua_CFunction function, int upvalues);
  void newTable();
  // Nil for a null or empty handle.
  static void pushTable(lua_State* lua, const LuaTable* table);
  // Pushes the string text as pushString does. Keys and names the native side passes again and
  // again are kept interned: found by their address and checked by their text, they are pushed
  // from the registry without the interpreter hashing and looking them up each time.
  void pushKey(const char* text) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    const KeptKey& key = m_keptKeys[keptKeyIndex(address)];
    // The address alone proves nothing: the text there may have changed since.
    if (text && key.address == address && isKeptText(text, key))
      lua_rawgeti(m_lua, LUA_REGISTRYINDEX, key.reference);
    else
      pushAndKeepKey(text);
  }

  // Pops the value on top of the stack, which must not be nil, into a registry slot of its own and
  // answers the slot. A released slot is kept, holding false, and handed out again: a short-lived
  // handle costs a store each way instead of the auxiliary library's free-list bookkeeping.
  int popReference();
  // The slot's value may be collected; the slot goes back to popReference. Never fails.
  void releaseReference(int reference);

  // The table operations check that index holds a table.
  void setTable(int index);
  void rawSetI(int index, int n);
  bool next(int index);

  // Strict reads: the exact type or the checkType message.
  const char* toString(int index) {
    checkType(index, TYPE_STRING);
    return lua_tostring(m_lua, index);
  }
  float toNumber(int index) {
    checkType(index, TYPE_NUMBER);
    return lua_tonumber(m_lua, index);
  }
  bool toBoolean(int index) {
    checkType(index, TYPE_BOOLEAN);
    return lua_toboolean(m_lua, index) != 0;
  }
  LuaTable toTable(int index);

 private:
  struct ChunkReader;
  struct DispatchData {
    LuaState* state;
    LuaFunctor functor;
  };

  // One kept key: the address it was last pushed from (only ever compared), and the interned text
  // the registry slot holds (alive as long as the slot holds it).
  struct KeptKey {
    uintptr_t address = 0;
    const char* text = nullptr;
    size_t length = 0;
    int reference = -1;
  };
  // Keys are kept in a small table indexed by address, a newer key taking over the entry; longer
  // ones are pushed plainly, so the registry holds at most KEPT_KEYS short strings for it.
  static constexpr size_t KEPT_KEYS = 256;
  static constexpr size_t KEPT_KEY_LENGTH = 64;

  // The allocator's count; first, since the interpreter's creation allocates through it.
  struct Memory {
    size_t used = 0;
    size_t limit = SIZE_MAX;
    unsigned refusals = 0;
  };

  Memory m_memory;
  lua_State* m_lua;
  LuaTable m_globals;
  // Registry reference of the message handler of callProtected.
  int m_traceError = -1;
  // The exception a published function turned into a script error, kept until that error reaches
  // the panic function unprotected (or a protected call took it).
  std::exception_ptr m_pendingException;
  lang::String m_pendingMessage;
  std::array<KeptKey, KEPT_KEYS> m_keptKeys;
  // Released slots of popReference, with room reserved for every slot it handed out, so that a
  // release never allocates.
  std::vector<int> m_freeReferences;
  size_t m_references = 0;

  void openLibraries();
  static size_t keptKeyIndex(uintptr_t address) {
    // Fibonacci hashing: the top bits of the product spread nearby addresses over the table.
    static_assert(KEPT_KEYS == 256, "the index is the product's top byte");
    return static_cast<size_t>((uint64_t{address} * UINT64_C(0x9E3779B97F4A7C15)) >> 56);
  }
  // Compared a byte at a time up to the first difference: a shorter text is never read past its end
  // (the kept text holds no zero before its own end). Keys are short; this beats a library call.
  static bool isKeptText(const char* text, const KeptKey& key) {
    for (size_t i = 0; i <= key.length; ++i)
      if (text[i] != key.text[i]) return false;
    return true;
  }
  void pushAndKeepKey(const char* text);
  void load(io::InputStream* in, int size, const lang::String& name, LuaTable* env, bool acceptPrecompiled);
  static LuaState* fromInterpreter(lua_State* lua);
  [[noreturn]] void throwTypeMismatch(int index, Type expected, int found) const;
  [[noreturn]] static void throwCalledFromCoroutine();
  // The interpreter's lua_Alloc over malloc, counting into and bounded by the Memory at data.
  static void* allocate(void* data, void* block, size_t oldSize, size_t newSize);
  static void rememberPendingError(lua_State* lua, const lang::String& message);
  void rethrowPendingError(const char* message);
  static int scriptError(lua_State* lua);
  static int traceError(lua_State* lua);
  [[noreturn]] static void throwErrorWithTrace(lua_State* lua);
};

// The published form of the native function F: it runs behind LuaState::callNative.
template <lua_CFunction F>
int nativeFunction(lua_State* lua) {
  return LuaState::callNative(lua, F);
}

}  // namespace lua

#endif
