/*
 * Exercises lua::LuaState from native code: compiling and running chunks, the text of errors and
 * their call stacks, strict stack reads, handles and the memory limit. Script code enters either
 * as a chunk through run and errorOf, or by calling a global function directly through callGlobal,
 * and the two ways report errors differently. Many tests finish by expecting top() to be 0, so an
 * operation that leaves a value on the stack fails even when its result was right. Where a test
 * pushes values itself, a LuaStackRestore puts the stack back.
 */
#include "LuaTestSupport.h"

#include <io/IOException.h>
#include <lang/Format.h>
#include <lua/LuaStackRestore.h>

#include <lua.h>

using luatest::LuaFixture;
using luatest::messageOf;
using luatest::str;

namespace {

struct LuaStateTest : LuaFixture {
  // Calls the global function name from native code, as the game calls its callbacks.
  void callGlobal(const char* name) {
    // When the call throws, the guard still drops what was pushed, so callers can expect an
    // unchanged top() after an error.
    lua::LuaStackRestore guard(&state);
    // A name without a value pushes nil, which makes the call below fail; callError("missing")
    // relies on that.
    state.globals().pushMember(name);
    state.call(0, 0);
  }

  std::string callError(const char* name) {
    return messageOf([&] { callGlobal(name); });
  }
};

TEST_F(LuaStateTest, CompiledChunksRunWithTheStandardLibrariesButNoDebugLibrary) {
  // haveRest is assigned last, so reading it as true also shows that the chunk ran to its end and
  // that haveDebug was really stored as false.
  run("x = string.format('%d', 6 * 7) .. table.concat({'a', 'b'}) "
      "haveDebug = debug ~= nil "
      "haveRest = io ~= nil and os ~= nil and math ~= nil and package ~= nil");
  EXPECT_EQ("42ab", state.globals().getString("x"));
  EXPECT_FALSE(state.globals().getBoolean("haveDebug"));
  EXPECT_TRUE(state.globals().getBoolean("haveRest"));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaStateTest, SyntaxErrorsAreCompileErrorsAndRunNothing) {
  EXPECT_EQ("Error while compiling Lua: [string \"level.lua\"]:2: unexpected symbol near '<eof>'",
            errorOf("x = 1\n+", "level.lua"));
  EXPECT_TRUE(state.globals().getString("x").length() == 0);
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaStateTest, ErrorCarriesItsMessageAndTheScriptCallStack) {
  // One function per line, so that test(n) in an expected call stack points at the n-th function
  // here. Adding or joining lines shifts the numbers in the expectations below.
  run("function inner() error('boom') end\n"
      "function outer() inner() end\n"
      "function withLevel() error('levelled', 2) end\n"
      "function withTable() error({}) end\n"
      "function withNothing() error() end\n"
      "function deep(n) if n == 0 then error('deep') end deep(n - 1) end\n"
      "function fifteen() deep(15) end\n"
      "function long() error(string.rep('x', 2500)) end\n"
      "function braces() error('{0} \\\\ {x}') end\n");

  EXPECT_EQ("boom\nCall stack:\ntest(1)\ntest(2)\n(end)\n", callError("outer"));
  // The level is not the message.
  EXPECT_EQ("levelled\nCall stack:\ntest(3)\n(end)\n", callError("withLevel"));
  // A table or nil as error value has no text to show, so a fixed phrase stands in for it and the
  // call stack still follows.
  EXPECT_EQ("(error object is not a string)\nCall stack:\ntest(4)\n(end)\n", callError("withTable"));
  EXPECT_EQ("(error object is not a string)\nCall stack:\ntest(5)\n(end)\n", callError("withNothing"));
  // Braces in a script's message must not be taken for lang::Format placeholders, so the text has
  // to come out unchanged.
  EXPECT_EQ("{0} \\ {x}\nCall stack:\ntest(9)\n(end)\n", callError("braces"));

  std::string tenLines;
  for (int i = 0; i < 10; ++i) tenLines += "test(6)\n";
  EXPECT_EQ("deep\nCall stack:\n" + tenLines + "(end)\n", callError("fifteen"));

  // The 2500 characters are cut to 1999, which leaves no room for a call stack.
  EXPECT_EQ(std::string(1999, 'x'), callError("long"));
  EXPECT_EQ(0, state.top());
}

// A chunk runs in a protected call of its own, which keeps the call stack of its errors; an
// unprotected call loses it.
TEST_F(LuaStateTest, InterpreterErrorsKeepTheirCallStackInChunksOnly) {
  EXPECT_EQ("[string \"test\"]:2: attempt to call global 'nope' (a nil value)\nCall stack:\ntest(2)\n(end)\n",
            errorOf("local a = 1\nnope()"));
  EXPECT_EQ("attempt to call a nil value (call stack not available)", callError("missing"));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaStateTest, ScriptPcallCatchesErrorsWithTheirMessages) {
  // The script receives the message with the call stack already appended, so a script comparing
  // messages exactly would not find plain 'caught'.
  run("ok, message = pcall(error, 'caught')");
  EXPECT_FALSE(state.globals().getBoolean("ok"));
  EXPECT_EQ(0, state.globals().getString("message").indexOf("caught\nCall stack:\n"));
}

TEST_F(LuaStateTest, InterpreterStaysUsableAfterErrors) {
  run("function fail(n) if n > 0 then fail(n - 1) else error('again') end end");
  // Anything a failed call left behind would add up over 300 rounds, each unwinding six levels of
  // fail (n = 5 down to 0).
  for (int i = 0; i < 300; ++i) {
    lua::LuaStackRestore guard(&state);
    // This value lies below the function and is no argument: call(1, 0) takes only fail and the 5,
    // and the guard removes the rest.
    state.pushNumber(1);
    state.globals().pushMember("fail");
    state.pushNumber(5);
    ASSERT_EQ(0u, messageOf([&] { state.call(1, 0); }).find("again\nCall stack:\n"));
  }
  EXPECT_EQ(0, state.top());
  // The addition after the inner call rules out a tail call, so depth(150) really needs 151 nested
  // calls.
  run("function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end result = depth(150)");
  EXPECT_EQ(150.0f, state.globals().getNumber("result"));
}

TEST_F(LuaStateTest, StrictReadsDemandTheExactType) {
  lua::LuaStackRestore guard(&state);
  state.pushString("12");
  state.pushNumber(3);
  state.pushBoolean(true);
  state.newTable();

  // The strict read refuses "12" although Lua itself would convert it to a number.
  EXPECT_EQ("Excepted type NUMBER at stack position 1 but found STRING (call stack not available)",
            messageOf([&] { state.toNumber(1); }));
  // Position -3 counts from the top: with four values it is position 2, the number.
  EXPECT_EQ("Excepted type STRING at stack position -3 but found NUMBER (call stack not available)",
            messageOf([&] { state.toString(-3); }));
  EXPECT_EQ("Excepted type BOOLEAN at stack position 7 but found INVALID (call stack not available)",
            messageOf([&] { state.toBoolean(7); }));
  EXPECT_EQ("Excepted type TABLE at stack position 3 but found BOOLEAN (call stack not available)",
            messageOf([&] { state.toTable(3); }));

  EXPECT_STREQ("12", state.toString(1));
  EXPECT_EQ(3.0f, state.toNumber(2));
  EXPECT_TRUE(state.toBoolean(3));
  // isEmpty() tells whether the handle refers to a table at all; this table has no entries and
  // still is not empty.
  EXPECT_FALSE(state.toTable(4).isEmpty());
  // Unlike the strict reads, isNumber and isString follow Lua's conversions, so "12" passes as a
  // number and 3 as a string.
  EXPECT_TRUE(state.isNumber(1));
  EXPECT_TRUE(state.isString(2));
  EXPECT_EQ(lua::LuaState::TYPE_NONE, state.type(9));
  EXPECT_EQ(4, state.top());
}

TEST_F(LuaStateTest, TypeNamesAsMessagesPrintThem) {
  // The index is the numeric value of the type, in the order of Lua's own constants from nil (0)
  // to thread (8).
  const char* const names[] = {"NIL",   "BOOLEAN",  "LIGHTUSERDATA", "NUMBER", "STRING",
                               "TABLE", "FUNCTION", "USERDATA",      "THREAD"};
  for (int type = 0; type < 9; ++type)
    EXPECT_STREQ(names[type], lua::LuaState::toString(static_cast<lua::LuaState::Type>(type)));
  EXPECT_STREQ("INVALID", lua::LuaState::toString(lua::LuaState::TYPE_NONE));
  EXPECT_STREQ("INVALID", lua::LuaState::toString(static_cast<lua::LuaState::Type>(42)));
}

TEST_F(LuaStateTest, StackTraceIsCutToItsBuffer) {
  char buffer[12] = "message";
  // The size is that of the whole buffer, not of the free part: "message" takes 7 of 12 bytes, 4
  // characters of the appended text fit, and the last byte holds the terminating zero.
  lua::LuaState::appendStackTrace(buffer, sizeof buffer, state.interpreter());
  EXPECT_STREQ("message (ca", buffer);
}

TEST_F(LuaStateTest, EnvironmentTakesTheChunksGlobals) {
  lua::LuaTable env(&state);
  // Names are looked up in env alone with no fallback to the globals, so print is nil inside this
  // chunk.
  run("x = 5 sawPrint = print ~= nil", "test", &env);
  EXPECT_EQ(5.0f, env.getNumber("x"));
  EXPECT_FALSE(env.getBoolean("sawPrint"));
  EXPECT_FALSE(state.globals().isNumber("x"));

  // A handle made without a state refers to no table and reaches the stack as nil.
  lua::LuaTable empty;
  EXPECT_EQ("Excepted type TABLE at stack position -1 but found NIL (call stack not available)",
            messageOf([&] { run("y = 1", "test", &empty); }));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaStateTest, ChunkIsTheGivenSizeOrWhatTheStreamHolds) {
  const char code[] = "x = 1 y = 2";
  io::ByteArrayInputStream shortened(code, sizeof code - 1);
  // Five characters are just "x = 1"; the rest of the stream must not become part of the chunk.
  state.compile(&shortened, 5, "test", nullptr);
  EXPECT_EQ(1.0f, state.globals().getNumber("x"));
  EXPECT_FALSE(state.globals().isNumber("y"));

  io::ByteArrayInputStream whole(code, sizeof code - 1);
  // A size beyond the 11 characters present is no error: the chunk ends where the stream does.
  state.compile(&whole, 100000, "test", nullptr);
  EXPECT_EQ(2.0f, state.globals().getNumber("y"));
}

struct FailingStream : io::InputStream {
  int read(void*, int) override {
    // The placeholders go by index, not by order: {1} is 2048 and {0} is "disk".
    lang::throwError(io::IOException(lang::Format("Failed to read {1} bytes from {0}", "disk", 2048)));
  }
  bool seek(int, SeekMode) override { return false; }
  int available() const override { return 10; }
  lang::String toString() const override { return "disk"; }
};

TEST_F(LuaStateTest, ReadFailuresOfTheStreamLeaveAsThemselves) {
  FailingStream in;
  try {
    state.compile(&in, 10, "disk", nullptr);
    FAIL() << "no exception";
  } catch (const io::IOException& e) {
    EXPECT_EQ("Failed to read 2048 bytes from disk", e.getMessage().format());
  }
  run("ok = true");
  EXPECT_TRUE(state.globals().getBoolean("ok"));
}

TEST_F(LuaStateTest, PrecompiledChunksRun) {
  run("code = string.dump(function() dumped = 42 end)");
  lang::String code = state.globals().getString("code");
  // A dumped function starts with Lua's signature byte, which shows that binary code and not text
  // is compiled below.
  ASSERT_EQ(LUA_SIGNATURE[0], code[0]);
  io::ByteArrayInputStream in(code.c_str(), code.length());
  state.compile(&in, in.available(), "dumped", nullptr);
  EXPECT_EQ(42.0f, state.globals().getNumber("dumped"));
}

TEST_F(LuaStateTest, StringsReachTheInterpreterUpToTheirFirstZero) {
  lua::LuaStackRestore guard(&state);
  state.pushString(lang::String("ab\0cd", 5));
  EXPECT_EQ(2u, lua_objlen(state.interpreter(), -1));
}

TEST_F(LuaStateTest, StackGuardRestoresTheTopWhenAnExceptionLeaves) {
  try {
    lua::LuaStackRestore guard(&state);
    state.pushNumber(1);
    state.pushNumber(2);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaStateTest, HandlesOwnTheirReferences) {
  lua::LuaTable table(&state);
  table.setNumber("v", 7);
  // Self-assignment must not release the reference before taking it over.
  table = table;
  EXPECT_EQ(7.0f, table.getNumber("v"));

  lua::LuaTable copy(table);
  int reference = table.reference();
  // Assigning an empty handle releases only this handle's reference; copy holds one of its own and
  // keeps the table reachable.
  table = lua::LuaTable();
  EXPECT_TRUE(table.isEmpty());
  EXPECT_EQ(7.0f, copy.getNumber("v"));
  // The released reference is free for the next handle.
  lua::LuaTable next(&state);
  EXPECT_EQ(reference, next.reference());

  EXPECT_TRUE(lua::LuaTable(nullptr).isEmpty());
}

TEST_F(LuaStateTest, TheMemoryLimitRefusesWhatWouldGrowPastIt) {
  // A little room: a megabyte string is refused as the interpreter's memory error; without the
  // limit the same chunk runs.
  lua_gc(state.interpreter(), LUA_GCCOLLECT, 0);
  // Leaves 64 KB above what is in use after the collection, far less than the 2^20 bytes the
  // string needs.
  state.setMemoryLimit(state.memoryInUse() + (64 << 10));
  const unsigned refusals = state.memoryRefusals();
  EXPECT_NE(std::string::npos, errorOf("s = ('x'):rep(2^20)").find("not enough memory"));
  EXPECT_LT(refusals, state.memoryRefusals());
  state.setMemoryLimit(SIZE_MAX);
  run("s = ('x'):rep(2^20)");
  EXPECT_EQ(1 << 20, int(state.globals().getString("s").length()));
}

TEST_F(LuaStateTest, TheMemoryCountFollowsWhatTheInterpreterHolds) {
  // A block made and freed again leaves the count as it was.
  lua_gc(state.interpreter(), LUA_GCCOLLECT, 0);
  const size_t settled = state.memoryInUse();
  {
    lua::LuaStackRestore guard(&state);
    lua_newuserdata(state.interpreter(), 1 << 20);
    // The block's own header comes on top of the megabyte, hence at least and not exactly.
    EXPECT_LE(settled + (1 << 20), state.memoryInUse());
  }
  lua_gc(state.interpreter(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(settled, state.memoryInUse());
  // The interpreter's own count agrees, to its kilobyte granularity.
  EXPECT_EQ(settled >> 10, size_t(lua_gc(state.interpreter(), LUA_GCCOUNT, 0)));
}

}  // namespace
