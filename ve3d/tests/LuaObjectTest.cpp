/*
 * Checks the bridge between Lua scripts and native members that LuaObject provides, in both
 * directions. Members are registered under a name on a table that scripts see as the global
 * "object"; scripts call them, and the tests compare logged arguments, returned values, error
 * texts and stack height. Native code also calls functions that scripts put into that table. All
 * of it runs on the fixture's one Lua state, so several tests end by checking that the stack is
 * back where it was.
 */
#include "LuaTestSupport.h"

#include <io/IOException.h>
#include <lang/Format.h>
#include <lua/LuaObject.h>

#include <cstdio>
#include <string>
#include <vector>

using luatest::LuaFixture;
using luatest::messageOf;
using luatest::str;

namespace {

// One letter for each published type. The letters build the registered names, and scriptArguments
// and the result check read them back. A type without a specialization fails at link time.
template <class T>
char letter();
template <>
char letter<void>() {
  return 'v';
}
template <>
char letter<float>() {
  return 'f';
}
template <>
char letter<bool>() {
  return 'b';
}
template <>
char letter<lang::String>() {
  return 'S';
}
template <>
char letter<lua::LuaTable>() {
  return 'T';
}

// Members of every published shape: each notes its arguments in order and answers a fixed result.
struct Recorder {
  lua::LuaState* state;
  std::string log;

  void note(float value) {
    char text[32];
    // %g drops trailing zeros, so 3 is logged as "f3 " and 1.5 as "f1.5 ", the same way the
    // expected log is written.
    std::snprintf(text, sizeof text, "f%g ", value);
    log += text;
  }
  void note(bool value) { log += value ? "b1 " : "b0 "; }
  void note(const lang::String& value) { log += str(value) + " "; }

  // The comma fold runs the notes strictly from left to right, so the log shows the order in which
  // the arguments arrived.
  template <class R, class... A>
  R answer(A... arguments) {
    (note(arguments), ...);
    // Decided at compile time for R; with void no branch remains and the function simply ends.
    if constexpr (std::is_same_v<R, float>) return 2.5f;
    if constexpr (std::is_same_v<R, bool>) return true;
    if constexpr (std::is_same_v<R, lang::String>) return "done";
    if constexpr (std::is_same_v<R, lua::LuaTable>) {
      // The table has to belong to the state that will receive it, which is why the recorder
      // carries a state pointer.
      lua::LuaTable made(state);
      made.setNumber("made", 1);
      return made;
    }
  }
};

struct LuaObjectTest : LuaFixture {
  lua::LuaObject object{&state};
  Recorder recorder{&state, ""};
  std::vector<std::string> shapes;

  // Puts the object among the globals, so later registrations show up in scripts without
  // publishing it again.
  LuaObjectTest() { state.globals().setTable("object", object); }

  template <class R, class... A>
  void publish() {
    // The name is the result letter, a colon and the argument letters: publish<void, S, float>()
    // registers "v:Sf". With no arguments the second part is empty, as in "f:".
    std::string shape = std::string(1, letter<R>()) + ":" + std::string{letter<A>()...};
    object.registerMethod(shape.c_str(), &recorder, &Recorder::answer<R, A...>);
    shapes.push_back(shape);
  }

  // Slot k gets 1.5 k for a number, k odd for a boolean, "sk" for a string.
  static std::string scriptArguments(const std::string& parameters, std::string* expectedLog) {
    std::string arguments;
    for (size_t i = 0; i < parameters.size(); ++i) {
      // Slots count from 1. For "Sfb" the script text is 's1', 3, false and the expected log is
      // "s1 f3 b0 ".
      int slot = static_cast<int>(i) + 1;
      char text[32];
      if (parameters[i] == 'f') {
        std::snprintf(text, sizeof text, "%g", slot * 1.5);
        *expectedLog += std::string("f") + text + " ";
      } else if (parameters[i] == 'b') {
        std::snprintf(text, sizeof text, "%s", slot % 2 ? "true" : "false");
        *expectedLog += slot % 2 ? "b1 " : "b0 ";
      } else {
        std::snprintf(text, sizeof text, "'s%d'", slot);
        *expectedLog += std::string("s") + std::to_string(slot) + " ";
      }
      arguments += (i ? ", " : "") + std::string(text);
    }
    return arguments;
  }
};

TEST_F(LuaObjectTest, TableHoldsTheObjectTheGlobalsAndItself) {
  run("address = object[0] same = object._G == _G and object.this == object");
  // pushMember leaves a value on the stack; the guard takes it off again at the end of the test.
  lua::LuaStackRestore guard(&state);
  state.globals().pushMember("address");
  EXPECT_EQ(static_cast<void*>(&object), lua_touserdata(state.interpreter(), -1));
  EXPECT_TRUE(state.globals().getBoolean("same"));
}

TEST_F(LuaObjectTest, EveryShapeReadsItsArgumentsInOrderAndPushesItsResult) {
  using S = lang::String;
  using T = lua::LuaTable;
  publish<void>();
  publish<void, float>();
  publish<void, bool>();
  publish<void, S>();
  publish<void, float, float>();
  publish<void, float, float, float>();
  publish<void, float, float, float, float>();
  publish<void, float, float, float, float, float, float, float, float, float>();
  publish<void, float, float, float, float, float, float, float, float, bool>();
  publish<void, float, S>();
  publish<void, S, float>();
  publish<void, S, bool>();
  publish<void, S, S>();
  publish<void, S, float, float>();
  publish<void, S, float, bool>();
  publish<void, S, S, float>();
  publish<void, S, S, bool>();
  publish<void, S, S, S>();
  publish<void, S, float, float, float, float>();
  publish<void, S, float, float, float, float, bool>();
  publish<void, S, float, float, float, float, float, float>();
  publish<void, S, float, float, float, float, float, float, bool>();
  publish<void, S, S, float, float, float, float, float, float>();
  publish<void, S, S, float, float, float, float, float, float, bool, float>();
  publish<void, S, S, float, float, float, float, float, float, float, bool, bool, float>();
  publish<float>();
  publish<float, float>();
  publish<float, S>();
  publish<bool>();
  publish<bool, S>();
  publish<bool, S, float, S>();
  publish<S>();
  publish<S, S, S>();
  publish<T, float>();
  // select('#') counts the results themselves, so n tells no result at all from a single nil.
  run("function probe(name, ...)\n"
      "  local function pack(...) return {n = select('#', ...), ...} end\n"
      "  result = pack(object[name](...))\n"
      "end");

  for (const std::string& shape : shapes) {
    SCOPED_TRACE(shape);
    recorder.log.clear();
    std::string expectedLog;
    // Skips the result letter and the colon, leaving the argument letters.
    std::string arguments = scriptArguments(shape.substr(2), &expectedLog);
    run(("probe('" + shape + "'" + (arguments.empty() ? "" : ", ") + arguments + ")").c_str());
    EXPECT_EQ(expectedLog, recorder.log);

    lua::LuaTable result = global("result");
    char kind = shape[0];
    EXPECT_EQ(kind == 'v' ? 0.0f : 1.0f, result.getNumber("n"));
    switch (kind) {
      case 'f':
        EXPECT_EQ(2.5f, result.getNumber(1));
        break;
      case 'b':
        EXPECT_TRUE(result.isBoolean(1) && result.getBoolean(1));
        break;
      case 'S':
        EXPECT_EQ("done", str(result.getString(1)));
        break;
      case 'T':
        EXPECT_EQ(1.0f, result.getTable(1).getNumber("made"));
        break;
    }
  }
  // Neither the calls nor the reading of results may leave anything on the stack after all the
  // shapes.
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaObjectTest, WrongOrMissingArgumentsFailBeforeTheMemberRuns) {
  publish<void, lang::String, float>();
  // A name with a colon in it cannot be used in a method call, hence the alias v_Sf. The colon
  // form passes the table itself as argument 1, so the string check fails there.
  run("function swapped() object['v:Sf'](1, 'x') end\n"
      "function colon() object:v_Sf('x', 1) end\n"
      "function missing() object['v:Sf']('x') end\n"
      "function extra() object['v:Sf']('x', 1, 2, 3) end\n"
      "object.v_Sf = object['v:Sf']");

  EXPECT_EQ(
      "Excepted type STRING at stack position 1 but found NUMBER\nCall stack:\ntest(1)\ncaller(1)\n(end)\n",
      errorOf("swapped()", "caller"));
  EXPECT_EQ(
      "Excepted type STRING at stack position 1 but found TABLE\nCall stack:\ntest(2)\ncaller(1)\n(end)\n",
      errorOf("colon()", "caller"));
  EXPECT_EQ(
      "Excepted type NUMBER at stack position 2 but found INVALID\nCall stack:\ntest(3)\ncaller(1)\n(end)\n",
      errorOf("missing()", "caller"));
  // The missing case had already read a valid string when the number failed, yet nothing was
  // logged: all arguments are converted before the member is entered. Surplus arguments are
  // ignored, as the next call shows.
  EXPECT_EQ("", recorder.log);

  run("extra()");
  EXPECT_EQ("x f1 ", recorder.log);
}

struct Base {
  virtual ~Base() = default;
  virtual float value() { return 1; }
};

struct Derived : Base {
  float value() override { return 2; }
};

struct Other {
  virtual ~Other() = default;
  int padding = 0;
};

// Derived sits behind another base, so its address differs from the whole object's.
struct Mixed : Other, Derived {
  float own = 7;
  float ownValue() const { return own; }
};

TEST_F(LuaObjectTest, VirtualMembersDispatchToTheOverride) {
  Mixed mixed;
  Base* base = &mixed;
  // Without differing addresses the test would prove nothing about the pointer adjustment that
  // calling through the second base needs.
  ASSERT_NE(static_cast<void*>(base), static_cast<void*>(&mixed));
  object.registerMethod("virtualValue", base, &Base::value);
  object.registerMethod("own", &mixed, &Mixed::ownValue);
  run("a = object.virtualValue() b = object.own()");
  EXPECT_EQ(2.0f, state.globals().getNumber("a"));
  EXPECT_EQ(7.0f, state.globals().getNumber("b"));
}

struct StackReader {
  // Works on the raw stack: arguments start at index 1, results are pushed in order, and the
  // returned 3 says how many of the topmost values are results.
  int swap(lua::LuaState* state) {
    lang::String name = state->toString(1);
    float x = state->toNumber(2);
    float y = state->toNumber(3);
    state->pushNumber(y);
    state->pushNumber(x);
    state->pushString(name);
    return 3;
  }
};

TEST_F(LuaObjectTest, StateMethodsReadTheirOwnArgumentsAndCountTheirResults) {
  StackReader reader;
  object.registerLuaMethod("swap", &reader, &StackReader::swap);
  run("y, x, name = object.swap('p', 1, 2)");
  EXPECT_EQ(2.0f, state.globals().getNumber("y"));
  EXPECT_EQ(1.0f, state.globals().getNumber("x"));
  EXPECT_EQ("p", str(state.globals().getString("name")));
  // This member checks its arguments as it reads them, so the error arises at the third read,
  // inside the member.
  EXPECT_EQ("Excepted type NUMBER at stack position 3 but found INVALID\nCall stack:\ntest(1)\n(end)\n",
            errorOf("object.swap('p', 1)"));
}

TEST_F(LuaObjectTest, CallPassesArgumentsInOrderAndRestoresTheStack) {
  // Defined with dots, so they take no self parameter; call passes just the arguments it is given.
  run("function object.collision(a, b, damage, flag) got = a .. b .. damage .. tostring(flag) end\n"
      "function object.update(dt, dt2) got = dt + dt2 end\n"
      "function object.hello() got = 'hello' end");
  object.call("collision", lang::String("bird"), lang::String("block"), 2.5f, true);
  EXPECT_EQ("birdblock2.5true", str(state.globals().getString("got")));
  // The same name object with new text in place.
  lang::String bird("bird");
  object.call("collision", bird, lang::String("block"), 1.0f, false);
  bird = "birds";
  // A string cached by the address of the name object would still read "bird" here.
  object.call("collision", bird, lang::String("block"), 1.0f, false);
  EXPECT_EQ("birdsblock1false", str(state.globals().getString("got")));
  object.call("update", 0.25f, 0.5f);
  EXPECT_EQ(0.75f, state.globals().getNumber("got"));
  object.call("hello");
  EXPECT_EQ("hello", str(state.globals().getString("got")));

  // A value that was there beforehand. The failed call must clear its own items and leave this
  // one, so the height stays at 1.
  state.pushNumber(1);
  EXPECT_EQ("attempt to call a nil value (call stack not available)",
            messageOf([&] { object.call("absent"); }));
  EXPECT_EQ(1, state.top());
  state.pop(1);
}

struct Thrower {
  void fail(lang::String name) {
    lang::throwError(io::IOException(lang::Format("Failed to open {0}", name)));
  }
};

TEST_F(LuaObjectTest, MemberExceptionsKeepTheirTypeAndMessage) {
  Thrower thrower;
  object.registerMethod("fail", &thrower, &Thrower::fail);
  // nested(3) puts four script frames between the outer run and the native function that throws.
  run("function nested(n) if n > 0 then nested(n - 1) else object.fail('level.7z') end end");

  // Many rounds, so that stack space or call depth lost with each exception would add up and show.
  for (int i = 0; i < 300; ++i) {
    try {
      run("nested(3)");
      FAIL() << "no exception";
    } catch (const io::IOException& e) {
      ASSERT_EQ("Failed to open level.7z", str(e.getMessage().format()));
    }
  }
  // pcall sees the native exception as an ordinary Lua error whose value is the message text.
  run("ok, message = pcall(object.fail, 'x.lua')");
  EXPECT_FALSE(state.globals().getBoolean("ok"));
  EXPECT_EQ("Failed to open x.lua", str(state.globals().getString("message")));

  // Recursion 150 deep, with an addition pending at each level, shows that the state still has its
  // call depth after the failures.
  run("function depth(n) if n == 0 then return 0 end return 1 + depth(n - 1) end result = depth(150)");
  EXPECT_EQ(150.0f, state.globals().getNumber("result"));
  EXPECT_EQ(0, state.top());
}

// Reads a chunk and carries on whatever it does, as the game's data file readers do.
struct ChunkReader {
  lua::LuaState* state;
  lang::String failure;

  void read(lang::String code) {
    io::ByteArrayInputStream in(code.c_str(), code.length());
    try {
      // Runs a new chunk on the state that is already executing the calling script, so a failure
      // has to stop at this level.
      state->compile(&in, in.available(), "chunk", nullptr);
    } catch (const lua::LuaException& e) {
      failure = e.getMessage().format();
    }
  }
};

// A chunk that fails under script frames unwinds only itself: the scripts that called the native
// function get its return and go on.
TEST_F(LuaObjectTest, AChunkFailingUnderScriptFramesUnwindsOnlyItself) {
  ChunkReader reader{&state, ""};
  object.registerMethod("read", &reader, &ChunkReader::read);
  run("function inner(code) object.read(code) return 'after' end\n"
      "function outer(code) local r = inner(code) return r .. '!' end");
  // A runtime error, an explicit error and a recursion that overflows. The "1 +" keeps the last
  // from being a tail call, which would loop forever.
  for (const char* code : {"x = nil + 1", "error('stop')", "local function f() return 1 + f() end f()"}) {
    reader.failure = "";
    // Long brackets carry the code unescaped, quotes included.
    run((std::string("result = outer([[") + code + "]])").c_str());
    EXPECT_EQ("after!", str(state.globals().getString("result"))) << code;
    EXPECT_NE(0, reader.failure.length()) << code;
    EXPECT_EQ(0, state.top()) << code;
  }
}

TEST_F(LuaObjectTest, PublishedFunctionsRefuseCoroutines) {
  publish<float>();
  // The refusal is raised inside the coroutine, so resume reports it as false plus a message and
  // the outer script continues.
  run("ok, message = coroutine.resume(coroutine.create(function() return object['f:']() end))");
  EXPECT_FALSE(state.globals().getBoolean("ok"));
  EXPECT_EQ("Native functions cannot be called from a coroutine", str(state.globals().getString("message")));
}

}  // namespace
