/*
 * Checks the text form of lua::LuaTable: write turns a table into Lua source, and read runs such
 * source with the table as the place for its global names. Many tests send a table through both
 * and compare the result, either entry by entry or with the script function deepEqual that the
 * fixture defines. The others cover what write refuses before it puts out a byte, and the bounds
 * on read: no precompiled code, a budget for running time and a budget for memory. After a read,
 * failed or not, the interpreter's hook, string methods and memory limit must be as they were
 * before.
 */
#include "LuaTestSupport.h"

#include <lang/String.h>
#include <lua/LuaObject.h>
#include <lua/LuaStackRestore.h>

#include <lua.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using luatest::LuaFixture;
using luatest::messageOf;
using luatest::str;

namespace {

struct LuaTableTextTest : LuaFixture {
  LuaTableTextTest() {
    // The first loop compares what a holds; the second finds keys that only b has, which the first
    // would miss.
    run("function deepEqual(a, b)\n"
        "  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end\n"
        "  for k, v in pairs(a) do if not deepEqual(v, b[k]) then return false end end\n"
        "  for k in pairs(b) do if a[k] == nil then return false end end\n"
        "  return true\n"
        "end");
  }

  // Writes the global table name and reads the text back into a new table.
  lua::LuaTable roundTrip(const char* name, std::string* written = nullptr) {
    // The this-> is needed because the local variable text already hides the method of that name
    // here.
    std::string text = this->text(global(name));
    if (written) *written = text;
    lua::LuaTable back(&state);
    read(back, text);
    return back;
  }

  bool sameAsGlobal(const char* name, const lua::LuaTable& other) {
    // The script function can only compare values it can name, so the table is put into the global
    // other, replacing what was there.
    state.globals().setTable("other", other);
    run((std::string("same = deepEqual(") + name + ", other)").c_str());
    return state.globals().getBoolean("same");
  }
};

TEST_F(LuaTableTextTest, KeyedEntriesAreLinesAndNestedTablesAreBraces) {
  run("example = {level = 3, data = {ok = true}}");
  std::string text = this->text(global("example"));
  // Lua promises no order for named keys, so the text may hold the two entries either way round.
  // At the top level entries are statements without commas; inside braces they are indented and
  // end in one.
  const std::string level = "level = 3\n";
  const std::string data = "data = {\n    ok = true,\n\n}\n";
  EXPECT_TRUE(text == level + data || text == data + level) << text;
}

TEST_F(LuaTableTextTest, PositionalValuesAreJoinedBeforeTheKeyedOnes) {
  run("mixed = {1, 2, 3, x = 4} list = {list = {1, 2, 3}}");
  // Indent 4 and true ask for the form used inside braces, the only one in which values without a
  // key are allowed.
  EXPECT_EQ("    1,2,3,    x = 4,\n", text(global("mixed"), 4, true));
  EXPECT_EQ("list = {\n    1,2,3\n}\n", text(global("list")));

  // Only positional values before the first keyed entry of the traversal can be written.
  run("late = {} for i = 1, 8 do late['k' .. i] = i end late[100] = 'lost' "
      "lostComesLate = type(next(late)) == 'string'");
  // If the index came first in the traversal, its value could be written and the next check would
  // prove nothing. The order depends on the interpreter's hashing, so it is asserted.
  ASSERT_TRUE(state.globals().getBoolean("lostComesLate"));
  EXPECT_EQ(std::string::npos, text(global("late"), 4, true).find("lost"));

  lua::LuaTable back = roundTrip("list");
  EXPECT_EQ(3.0f, back.getTable("list").getNumber(3));
  // A table with positional values cannot be written at the top level, so it travels as a member
  // of another table.
  lua::LuaTable wrapped(&state);
  wrapped.setTable("mixed", global("mixed"));
  state.globals().setTable("wrapped", wrapped);
  EXPECT_TRUE(sameAsGlobal("wrapped", roundTrip("wrapped")));
}

TEST_F(LuaTableTextTest, NumbersReadBackExactly) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  };
  // The text has only as many digits as the float needs: 0.1 stays short, while a third takes
  // eight digits. Lua has no literals for infinity and NaN, so they are written as divisions which
  // the reading chunk computes.
  const Case cases[] = {
      {0.5f, "0.5"},          {1000000, "1000000"},     {1234567, "1234567"}, {-42, "-42"},
      {0.1f, "0.1"},          {1.0f / 3, "0.33333334"}, {-2.25f, "-2.25"},    {123456792, "123456792"},
      {1e10f, "1e+10"},       {1.5e-7f, "1.5e-07"},     {inf, "1/0"},         {-inf, "-1/0"},
      {std::nanf(""), "0/0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    lua::LuaTable t(&state);
    t.setNumber("v", c.value);
    std::string text = this->text(t);
    EXPECT_EQ(std::string("v = ") + c.text + "\n", text);
    lua::LuaTable back(&state);
    read(back, text);
    float read = back.getNumber("v");
    // NaN is unequal to itself, so it cannot be compared with the expected value.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(read));
    else
      EXPECT_EQ(c.value, read);
  }
}

TEST_F(LuaTableTextTest, TextInTheOldShortNumberFormStillReads) {
  lua::LuaTable t(&state);
  // The digits which the short form dropped stay lost: 1.23457e+06 reads as 1234570.
  read(t, "score = 1.23457e+06\nratio = 0.333333\nname = \"x\"\n");
  EXPECT_EQ(1234570.0f, t.getNumber("score"));
  EXPECT_EQ(0.333333f, t.getNumber("ratio"));
  EXPECT_EQ("x", str(t.getString("name")));
}

TEST_F(LuaTableTextTest, StringsAreEscapedSoTheyCanNeitherBreakNorInjectCode) {
  // The value holds a quote, a backslash, a line break, a carriage return and a zero byte,
  // followed by text that would close the string and call os.exit if a quote were left unescaped.
  run("escaped = {s = 'a\"b\\\\c\\nd\\re\\0f\"\\nos.exit(1)--'}");
  const char value[] = "a\"b\\c\nd\re\0f\"\nos.exit(1)--";
  std::string text = this->text(global("escaped"));
  // A line break is written as a backslash before a real line break. The zero byte gets three
  // digits, so that a digit following it in the text could not be read as part of the escape.
  EXPECT_EQ("s = \"a\\\"b\\\\c\\\nd\\re\\000f\\\"\\\nos.exit(1)--\"\n", text);

  lua::LuaTable back(&state);
  read(back, text);
  // The length comes from sizeof, as strlen would stop at the zero byte in the middle.
  EXPECT_EQ(std::string(value, sizeof value - 1), str(back.getString("s")));
}

TEST_F(LuaTableTextTest, KeysThatAreNoNamesTakeTheBracketForm) {
  // The string key '12' must not come back as the number 12, and end is a reserved word, so both
  // need brackets and quotes. Entries named _G are left out at any depth tried here; otherwise the
  // whole global table would be written.
  run("keys = {inner = {['12'] = 1, ['a b'] = 2, ['end'] = 3, _x1 = 4, ['q\"'] = 5, _G = _G, sub = {_G = "
      "_G}}}");
  std::string written;
  lua::LuaTable back = roundTrip("keys", &written);
  for (const char* line : {"    [\"12\"] = 1,\n", "    [\"a b\"] = 2,\n", "    [\"end\"] = 3,\n",
                           "    _x1 = 4,\n", "    [\"q\\\"\"] = 5,\n", "    sub = {\n\n    },\n"})
    EXPECT_NE(std::string::npos, written.find(line)) << line << " in " << written;
  EXPECT_EQ(std::string::npos, written.find("_G"));

  lua::LuaTable inner = back.getTable("inner");
  EXPECT_EQ(1.0f, inner.getNumber("12"));
  EXPECT_FALSE(inner.isNumber(12));
  EXPECT_EQ(3.0f, inner.getNumber("end"));
  EXPECT_EQ(5.0f, inner.getNumber("q\""));
  // The four bracketed or quoted keys, _x1 and the now empty sub make six; _G is gone.
  EXPECT_EQ(6, inner.size());
}

TEST_F(LuaTableTextTest, TopLevelEntriesThatAreNoStatementsAreRefused) {
  // Top-level entries become assignments, which need a plain name on the left. Indices, a boolean
  // key, digits, a space and a reserved word each break that in their own way.
  run("numbered = {1, 2} late = {x = 1, [100] = 2} flagged = {[true] = 1} digits = {['12'] = 1} "
      "spaced = {['a b'] = 1} reserved = {['end'] = 1}");
  io::ByteArrayOutputStream out;
  for (const char* name : {"numbered", "late", "flagged", "digits", "spaced", "reserved"})
    EXPECT_EQ("Cannot write keys that are not names at the top level of Lua table text",
              messageOf([&] { global(name).write(&out, 0, false); }));
  // The stream is shared by the six attempts. It must still be empty although late also has the
  // valid entry x, so the keys are checked before the first byte goes out.
  EXPECT_EQ(0, out.toByteArray().size());
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaTableTextTest, ValuesWithoutTextFormAreNil) {
  run("odd = {f = print, t = coroutine.create(function() end), ok = true}");
  std::string written;
  lua::LuaTable back = roundTrip("odd", &written);
  // A function is written as nil, and assigning nil on reading creates no entry, so only ok comes
  // back.
  EXPECT_NE(std::string::npos, written.find("f = nil\n"));
  EXPECT_EQ(1, back.size());
}

TEST_F(LuaTableTextTest, TablesThatContainThemselvesAreRefusedBeforeAnythingIsWritten) {
  // indirect closes its circle two tables further down. In twice the same table appears under two
  // keys without containing itself, which is allowed: it is written out twice.
  run("direct = {a = 1} direct.self = direct "
      "indirect = {b = {c = {}}} indirect.b.c.back = indirect "
      "shared = {x = 1} twice = {one = shared, two = shared}");
  for (const char* name : {"direct", "indirect"}) {
    io::ByteArrayOutputStream out;
    EXPECT_EQ("Cannot write a table that contains itself",
              messageOf([&] { global(name).write(&out, 0, false); }));
    EXPECT_EQ(0, out.toByteArray().size());
  }
  EXPECT_TRUE(sameAsGlobal("twice", roundTrip("twice")));
  EXPECT_EQ(0, state.top());
}

// Reads its text into a new table, as the game's file readers do.
struct TextReader {
  lua::LuaState* state;
  std::string text;

  lua::LuaTable read() {
    lua::LuaTable table(state);
    io::ByteArrayInputStream in(text.data(), static_cast<int>(text.size()));
    // Runs while script calls are still active, so the text is parsed on top of their nesting.
    table.read(&in);
    return table;
  }
};

// The deepest text written still reads back, even under a few levels of script calls; deeper
// tables are refused before anything is written.
TEST_F(LuaTableTextTest, TablesNestedDeeperThanReadsBackAreRefused) {
  // nest(100) puts 100 tables inside one another below the outer one, and depth counts the steps
  // down through x. For a value that is not a table depth returns 0, so a failed read shows up as
  // a wrong count.
  run("function nest(levels) local t = {} local c = t for i = 1, levels do c.x = {} c = c.x end\n"
      "  c.leaf = 1 return t end\n"
      "function depth(t) local n = 0 while type(t) == 'table' and t.x do t = t.x n = n + 1 end return n end\n"
      "deepest = nest(100) tooDeep = nest(101)");
  TextReader reader{&state, text(global("deepest"))};
  lua::LuaObject readerObject(&state);
  // The method is registered with the address of the local reader, which therefore has to live as
  // long as scripts may call it.
  readerObject.registerMethod("read", &reader, &TextReader::read);
  state.globals().setTable("reader", readerObject);
  // Twenty nested pcalls surround the read. They and the nested braces both draw on the
  // interpreter's allowance for nested calls, so the writer's limit of 100 levels has to leave
  // room for both.
  run("function inside(n) if n == 0 then return reader.read() end\n"
      "  local ok, t = pcall(inside, n - 1) return t end\n"
      "copyDepth = depth(inside(20))");
  EXPECT_EQ(100.0f, state.globals().getNumber("copyDepth"));

  io::ByteArrayOutputStream out;
  EXPECT_EQ("Cannot write tables nested more than 100 levels deep",
            messageOf([&] { global("tooDeep").write(&out, 0, false); }));
  EXPECT_EQ(0, out.toByteArray().size());
}

TEST_F(LuaTableTextTest, RichTablesSurviveARoundTrip) {
  run("rich = {score = 1234567, ratio = 1/3, name = 'a\"b\\\\c\\nd', flags = {on = true, off = false},"
      "        keys = {['12'] = 'twelve', ['with space'] = 1, ['end'] = true}, list = {10, 20, 30},"
      "        nested = {deeper = {deepest = {'x', 'y'}}}, big = 1e20, tiny = -1e-20, inf = 1/0}");
  // deepEqual compares with ==, so 1/3, 1e20 and infinity must come back as the same numbers and
  // not merely close ones.
  EXPECT_TRUE(sameAsGlobal("rich", roundTrip("rich")));
}

TEST_F(LuaTableTextTest, ReadAssignsIntoTheTableAndKeepsTheRest) {
  lua::LuaTable t(&state);
  t.setNumber("kept", 1);
  t.setNumber("replaced", 1);
  t.setNumber("removed", 1);
  // The text runs as ordinary Lua: the local l is usable (3 * 2 gives 6, plus 1 gives 7) but never
  // becomes an entry, and assigning nil removes one.
  read(t, "-- a comment\nreplaced = 2\nlocal l = 3\ndoubled = l * 2\nlater = doubled + 1\nremoved = nil");
  EXPECT_EQ(1.0f, t.getNumber("kept"));
  EXPECT_EQ(2.0f, t.getNumber("replaced"));
  EXPECT_EQ(6.0f, t.getNumber("doubled"));
  EXPECT_EQ(7.0f, t.getNumber("later"));
  EXPECT_FALSE(t.isNumber("removed"));
  EXPECT_FALSE(t.isNumber("l"));
}

// The chunk reads its names from the table: a table of its own reaches none of the globals; a
// script object's table (which holds _G and this) reaches them through those entries, also from
// the functions the chunk leaves behind.
TEST_F(LuaTableTextTest, ReadReachesTheGlobalsOnlyThroughTheTable) {
  lua::LuaTable plain(&state);
  plain.setNumber("held", 2);
  read(plain, "leak = _G\nself = this\nhasPrint = print ~= nil\ntwice = held * 2");
  EXPECT_FALSE(plain.isTable("leak"));
  EXPECT_FALSE(plain.isTable("self"));
  // getBoolean also gives false for a missing entry, so this shows that the comparison really ran
  // and stored its result.
  EXPECT_TRUE(plain.isBoolean("hasPrint"));
  EXPECT_FALSE(plain.getBoolean("hasPrint"));
  EXPECT_EQ(4.0f, plain.getNumber("twice"));
  EXPECT_EQ(
      "[string \"ByteArrayInputStream\"]:1: attempt to index global 'os' (a nil value)\nCall stack:\n"
      "ByteArrayInputStream(1)\n(end)\n",
      messageOf([&] { read(plain, "os.execute('true')"); }));
  EXPECT_FALSE(state.globals().isTable("leak"));

  lua::LuaObject object(&state);
  read(object, "count = 1\nfunction describe() count = count + 1 return _G.tostring(this.count) end");
  state.globals().setTable("object", object);
  // describe runs long after the read and still finds count, _G and this in the object's table:
  // count goes from 1 to 2 there, and no global of that name appears.
  run("described = object.describe()");
  EXPECT_STREQ("2", state.globals().getString("described").c_str());
  EXPECT_EQ(2.0f, object.getNumber("count"));
  EXPECT_FALSE(state.globals().isNumber("count"));
}

TEST_F(LuaTableTextTest, FailuresKeepWhatRanBefore) {
  lua::LuaTable t(&state);
  EXPECT_EQ("Error while compiling Lua: [string \"ByteArrayInputStream\"]:1: unexpected symbol near '='",
            messageOf([&] { read(t, "= 1"); }));
  EXPECT_EQ(
      "[string \"ByteArrayInputStream\"]:2: attempt to perform arithmetic on a nil value\nCall stack:\n"
      "ByteArrayInputStream(2)\n(end)\n",
      messageOf([&] { read(t, "a = 1\nb = nil + 1\nc = 3"); }));
  EXPECT_EQ(1.0f, t.getNumber("a"));
  EXPECT_FALSE(t.isNumber("c"));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaTableTextTest, PrecompiledChunksAreRefused) {
  run("code = string.dump(function() dumped = 42 end)");
  lang::String code = state.globals().getString("code");
  lua::LuaTable t(&state);
  // LuaState::compile runs such a chunk, but data read into a table must be source text.
  EXPECT_EQ("Error while compiling Lua: ByteArrayInputStream: precompiled chunks are not accepted",
            messageOf([&] { read(t, str(code)); }));
  EXPECT_EQ(0, t.size());
  EXPECT_FALSE(state.globals().isNumber("dumped"));
}

TEST_F(LuaTableTextTest, EndlessDataIsStopped) {
  lua::LuaTable t(&state);
  std::string message = messageOf([&] { read(t, "n = 0 while true do n = n + 1 end"); });
  EXPECT_NE(std::string::npos, message.find("data file runs too long")) << message;
  // The hook that stops the loop has to be gone after the failure too, or it would go on running
  // during later scripts.
  EXPECT_EQ(nullptr, lua_gethook(state.interpreter()));
  run("afterwards = 1");
  EXPECT_EQ(1.0f, state.globals().getNumber("afterwards"));
}

// The string library's pattern matching and repetition run inside one instruction each: they are
// charged their worst case before they run, and the string methods are the library's own again
// after the read.
TEST_F(LuaTableTextTest, PatternMatchingAndRepetitionAreChargedToTheBudget) {
  // None of the long x strings contains a y, so the patterns try a great many ways to split the
  // text before they could fail. Repeating the empty string 2^30 times takes no memory but still
  // loops. The last entry adds up 10000 searches of 2000 characters, 20 million steps in all.
  const char* endless[] = {
      "n = ('x'):rep(3000):find('.-.-y')",
      "n = ('x'):rep(3000):match('(.-)%1y')",
      "for w in ('x'):rep(3000):gmatch('.-.-y') do end",
      "s = ('x'):rep(3000):gsub('x*x*y', '')",
      "s = ('ab'):rep(2000):find(('a?'):rep(40) .. 'c')",
      "s = (''):rep(2^30)",
      "s = ('ab'):rep(2^24)",  // within the memory budget, but built a byte at a time
      // Cheap each, but not together.
      "s = ('x'):rep(2000) for i = 1, 10000 do s:find('xy', 1, true) end",
  };
  for (const char* text : endless) {
    lua::LuaTable t(&state);
    const std::string message = messageOf([&] { read(t, text); });
    EXPECT_NE(std::string::npos, message.find("data file runs too long")) << text << ": " << message;
  }
  lua::LuaTable t(&state);
  // Modest use of the same methods must give the usual results: l+ is first found at position 3 of
  // hello, and the plain search for a dot gives 2, where a pattern would match at 1.
  read(t,
       "a = ('a,b,c'):gsub(',', ';') b = ('hello'):find('l+') c = ('x'):rep(3) d = ('k=v'):match('(%w)=')\n"
       "e = 0 for w in ('one two'):gmatch('%a+') do e = e + 1 end f = ('a.b'):find('.', 1, true)");
  EXPECT_EQ("a;b;c", str(t.getString("a")));
  EXPECT_EQ(3.0f, t.getNumber("b"));
  EXPECT_EQ("xxx", str(t.getString("c")));
  EXPECT_EQ("k", str(t.getString("d")));
  EXPECT_EQ(2.0f, t.getNumber("e"));
  EXPECT_EQ(2.0f, t.getNumber("f"));
  // Checked after the failed reads above as well as the good one, as both have to put the
  // library's methods back.
  run("restored = getmetatable('').__index == string");
  EXPECT_TRUE(state.globals().getBoolean("restored"));
}

TEST_F(LuaTableTextTest, DataAskingForTooMuchMemoryIsRefusedAndTheLimitLifted) {
  // About 20 bytes each, reaching the string methods through the string metatable.
  const char* hungry[] = {
      "s = ('x'):rep(2^28)",
      "s = 'x' for i = 1, 27 do s = s .. s end",
  };
  for (const char* text : hungry) {
    lua::LuaTable t(&state);
    EXPECT_EQ("Data file ByteArrayInputStream needs more than 128 MB of memory",
              messageOf([&] { read(t, text); }))
        << text;
    // The read's own limit must not outlive it, or later scripts would be held to the data budget.
    EXPECT_EQ(SIZE_MAX, state.memoryLimit()) << text;
    EXPECT_EQ(nullptr, lua_gethook(state.interpreter()));
  }

  // Other failures lift the limit as well; data that needs less than the budget reads.
  lua::LuaTable t(&state);
  // Only the state after the failure matters here, so the message is dropped.
  messageOf([&] { read(t, "= 1"); });
  EXPECT_EQ(SIZE_MAX, state.memoryLimit());
  // Twenty-two doublings make 4 MB; the 27 above reach 128 MB with the last string alone, on top
  // of the one it was built from.
  read(t, "s = 'x' for i = 1, 22 do s = s .. s end");
  EXPECT_EQ(1 << 22, static_cast<int>(t.getString("s").length()));
  EXPECT_EQ(SIZE_MAX, state.memoryLimit());

  // Outside a read the interpreter takes blocks beyond the data budget (an untouched block: cheap).
  lua::LuaStackRestore guard(&state);
  const size_t before = state.memoryInUse();
  // 200 MB is more than a read may use, so this succeeds only if the budget applies to reads
  // alone.
  EXPECT_NE(nullptr, lua_newuserdata(state.interpreter(), size_t(200) << 20));
  EXPECT_LE(before + (size_t(200) << 20), state.memoryInUse());
}

TEST_F(LuaTableTextTest, ALowerLimitSetBeforeAReadStays) {
  // One megabyte above the present use is tighter than the read's 128 MB, so it has to stay in
  // force; the 2 MB string then fails with the interpreter's own message and not the one about
  // data files.
  const size_t limit = state.memoryInUse() + (1 << 20);
  state.setMemoryLimit(limit);
  lua::LuaTable t(&state);
  std::string message = messageOf([&] { read(t, "s = ('x'):rep(2^21)"); });
  EXPECT_NE(std::string::npos, message.find("not enough memory")) << message;
  // The read puts back the limit it found, not SIZE_MAX.
  EXPECT_EQ(limit, state.memoryLimit());
  state.setMemoryLimit(SIZE_MAX);
}

}  // namespace
