// The interpreter is built as C++ with float numbers: check both properties.
#include <gtest/gtest.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <string>

namespace {

struct LuaFixture : ::testing::Test {
  lua_State* L = luaL_newstate();
  LuaFixture() { luaL_openlibs(L); }
  ~LuaFixture() override { lua_close(L); }

  std::string eval(const char* chunk) {
    // The top of the stack holds the chunk's result on success and the error message on failure,
    // so one read and one pop serve both. A chunk must return a string or a number: lua_tostring
    // gives null for other types.
    EXPECT_EQ(0, luaL_dostring(L, chunk)) << lua_tostring(L, -1);
    // Copied before the pop, after which Lua may free the text.
    std::string result = lua_tostring(L, -1);
    lua_pop(L, 1);
    return result;
  }
};

TEST_F(LuaFixture, NumbersAreFloatsPrintedWithSixDigits) {
  EXPECT_EQ("0.333333", eval("return tostring(1/3)"));
  EXPECT_EQ("true", eval("return tostring(16777217 == 16777216)"));  // float keeps 24 bits
  EXPECT_EQ("1.23457e+06", eval("return tostring(1234567)"));
  EXPECT_EQ(sizeof(float), sizeof(lua_Number));
}

TEST_F(LuaFixture, RandomStaysWithinItsBounds) {
  EXPECT_EQ("ok", eval("for i = 1, 20000 do local r = math.random(3) "
                       "if r < 1 or r > 3 then return 'bad ' .. r end "
                       "local s = math.random(5, 7) if s < 5 or s > 7 then return 'bad ' .. s end end "
                       "return 'ok'"));
}

int destroyed = 0;
struct Guard {
  ~Guard() { ++destroyed; }
};

int raiseWithLocal(lua_State* L) {
  Guard guard;
  return luaL_error(L, "raised from C++");
}

TEST_F(LuaFixture, ErrorsUnwindCppFramesAsExceptions) {
  destroyed = 0;
  lua_register(L, "raiseWithLocal", raiseWithLocal);
  // pcall also returns the message, but tostring uses only its first argument.
  EXPECT_EQ("false", eval("return tostring(pcall(raiseWithLocal))"));
  // A longjmp out of raiseWithLocal would skip Guard's destructor and leave the count at 0.
  EXPECT_EQ(1, destroyed);
}

}  // namespace
