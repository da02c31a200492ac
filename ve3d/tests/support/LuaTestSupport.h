/*
 * Runs Lua source, captures error messages and converts tables to and from text for tests. The
 * fixture's helpers wrap strings in byte streams, and its chunks share one state, so globals set
 * by one run are there for the next within a test.
 */
#ifndef VE3D_TESTS_LUATESTSUPPORT_H
#define VE3D_TESTS_LUATESTSUPPORT_H

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <lang/String.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace luatest {

// Texts compared as std::string, which the test framework prints.
inline std::string str(const lang::String& s) {
  // Passing the length keeps any zero bytes inside the text.
  return std::string(s.c_str(), s.length());
}

inline std::string messageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const lua::LuaException& e) {
    return str(e.getMessage().format());
  }
  // The failure is recorded without stopping the test, so the caller goes on with an empty string.
  // Other exception types pass through.
  ADD_FAILURE() << "no lua::LuaException";
  return "";
}

struct LuaFixture : ::testing::Test {
  lua::LuaState state;

  // Compiles and runs a chunk named name.
  void run(const char* code, const char* name = "test", lua::LuaTable* env = nullptr) {
    // The length comes from strlen, so a chunk ends at its first zero byte.
    io::ByteArrayInputStream in(code, static_cast<int>(std::strlen(code)));
    state.compile(&in, in.available(), name, env);
  }

  std::string errorOf(const char* code, const char* name = "test") {
    return messageOf([&] { run(code, name); });
  }

  std::string text(const lua::LuaTable& table, int indent = 0, bool nested = false) {
    io::ByteArrayOutputStream out;
    table.write(&out, indent, nested);
    return std::string(out.toByteArray().data(), out.toByteArray().size());
  }

  void read(lua::LuaTable& table, const std::string& text) {
    io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
    table.read(&in);
  }

  lua::LuaTable global(const char* name) { return state.globals().getTable(name); }
};

}  // namespace luatest

#endif
