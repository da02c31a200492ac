// Reads arbitrary text into a table with lua::LuaTable::read, as the game reads its data and save
// files. Whatever the text, the read ends (the instruction budget), stays within the data memory
// bound while it runs, and fails only with lua::LuaException; afterwards the interpreter is as
// before: no hook, no memory limit, the stack where it was, the globals out of the data's reach.
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// LuaTable::read's bound (DATA_MEMORY_BUDGET in ve3d/source/lua/LuaTable.cpp).
const size_t DATA_MEMORY_BUDGET = size_t(128) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  lua::LuaState state;
  state.globals().setNumber("sentinel", 1);
  const int globals = state.globals().size();
  lua::LuaTable table(&state);
  const int top = state.top();
  const size_t before = state.memoryInUse();
  try {
    io::ByteArrayInputStream in(data, static_cast<int>(size));
    table.read(&in);
  } catch (const lua::LuaException&) {
  }
  // The bound held while the read ran, and is lifted with the instruction budget.
  if (state.memoryInUse() > before + DATA_MEMORY_BUDGET) std::abort();
  if (state.memoryLimit() != SIZE_MAX || lua_gethook(state.interpreter()) != nullptr) std::abort();
  if (state.top() != top) std::abort();
  if (state.globals().getNumber("sentinel") != 1 || state.globals().size() != globals) std::abort();
  return 0;
}
