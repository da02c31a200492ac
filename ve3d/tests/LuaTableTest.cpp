/*
 * Checks how lua::LuaTable reads, writes and removes entries by name and by index, and how its
 * handles keep script tables alive. The fixture builds a global table t with one entry for nearly
 * every kind of value, and tests fetch handles to such globals with global(). Handles refer to
 * script tables and do not copy them, so a write through one handle shows through another. Access
 * bypasses metatables and is expected to leave the stack as it was, except for pushMember, which
 * pushes one value.
 */
#include "LuaTestSupport.h"

#include <lua/LuaStackRestore.h>

#include <lua.h>

#include <cstring>

using luatest::LuaFixture;
using luatest::messageOf;
using luatest::str;

namespace {

struct LuaTableTest : LuaFixture {
  LuaTableTest() {
    // The two values without a key take the indices 1 ('one') and 2 (the number 2), which the
    // tests with integer keys use.
    run("t = { digits = '42', yes = true, no = false, zero = 0, three = 3, tbl = {}, text = 'hi',"
        "      fn = print, 'one', 2 }");
  }
};

TEST_F(LuaTableTest, LooseReadsConvertAsTheInterpreterDoes) {
  struct Case {
    const char* key;
    float number;
    const char* text;
    bool truth, isNumber, isString, isBoolean, isTable;
  };
  // Conversion follows Lua: '42' counts as a number and 3 as a string, while 'hi' is no number and
  // reads as 0. Truth does too: only nil and false are false, so zero and the empty table are
  // true.
  const Case cases[] = {
      {"digits", 42, "42", true, true, true, false, false}, {"yes", 0, "", true, false, false, true, false},
      {"no", 0, "", false, false, false, true, false},      {"zero", 0, "0", true, true, true, false, false},
      {"three", 3, "3", true, true, true, false, false},    {"tbl", 0, "", true, false, false, false, true},
      {"text", 0, "hi", true, false, true, false, false},   {"fn", 0, "", true, false, false, false, false},
      {"absent", 0, "", false, false, false, false, false},
  };
  lua::LuaTable t = global("t");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.number, t.getNumber(c.key));
    EXPECT_EQ(c.number, t.getNumber(lang::String(c.key)));
    // The fallback replaces a value that is not a number, not a value of 0: zero stays 0, while
    // yes and absent give -1.
    const float numberOrFallback = c.isNumber ? c.number : -1.0f;
    EXPECT_EQ(numberOrFallback, t.getNumber(c.key, -1));
    EXPECT_EQ(numberOrFallback, t.getNumber(lang::String(c.key), -1));
    EXPECT_EQ(c.text, str(t.getString(c.key)));
    EXPECT_EQ(c.truth, t.getBoolean(c.key));
    EXPECT_EQ(c.truth, t.getBoolean(lang::String(c.key)));
    EXPECT_EQ(c.isNumber, t.isNumber(c.key));
    EXPECT_EQ(c.isNumber, t.isNumber(lang::String(c.key)));
    EXPECT_EQ(c.isString, t.isString(c.key));
    EXPECT_EQ(c.isString, t.isString(lang::String(c.key)));
    EXPECT_EQ(c.isBoolean, t.isBoolean(c.key));
    EXPECT_EQ(c.isBoolean, t.isBoolean(lang::String(c.key)));
    EXPECT_EQ(c.isTable, t.isTable(c.key));
    EXPECT_EQ(c.isTable, t.isTable(lang::String(c.key)));
  }
  EXPECT_EQ("one", str(t.getString(1)));
  EXPECT_EQ(2.0f, t.getNumber(2));
  EXPECT_EQ(2.0f, t.getNumber(2, -1));
  // Index 1 holds 'one', which is present but no number, and index 9 holds nothing; both give the
  // fallback.
  EXPECT_EQ(-1.0f, t.getNumber(1, -1));
  EXPECT_EQ(-1.0f, t.getNumber(9, -1));
  EXPECT_TRUE(t.isNumber(2));
  EXPECT_TRUE(t.isString(1));
  EXPECT_TRUE(t.isString(2));
  EXPECT_FALSE(t.isString(3));
  EXPECT_FALSE(t.isTable(1));
  EXPECT_FALSE(t.isBoolean(1));
  EXPECT_TRUE(t.getBoolean(1));
  EXPECT_FALSE(t.getBoolean(3));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaTableTest, GetTableDemandsATable) {
  lua::LuaTable t = global("t");
  // An empty table is a valid result; only a value of another type is refused.
  EXPECT_EQ(0, t.getTable("tbl").size());
  EXPECT_EQ("Tried to get value missing from table, but type was NIL instead of TABLE",
            messageOf([&] { t.getTable("missing"); }));
  EXPECT_EQ("Tried to get value text from table, but type was STRING instead of TABLE",
            messageOf([&] { t.getTable(lang::String("text")); }));
  // An index appears in the message as its digits, in the place where a name would stand.
  EXPECT_EQ("Tried to get value 2 from table, but type was NUMBER instead of TABLE",
            messageOf([&] { t.getTable(2); }));
  EXPECT_EQ(0, state.top());
}

TEST_F(LuaTableTest, WritesStoreEveryKindOfKeyAndValue) {
  lua::LuaTable t(&state);
  lua::LuaTable inner(&state);
  inner.setNumber("v", 1);
  t.setBoolean("b", true);
  t.setBoolean(lang::String("c"), false);
  t.setNumber("n", 1.5f);
  t.setNumber(1, 10);
  t.setString("s", "text");
  t.setString("z", lang::String("zed"));
  t.setString(2, lang::String("two"));
  t.setTable("p", &inner);
  t.setTable("q", inner);
  t.setTable(lang::String("r"), inner);
  t.setTable(3, inner);
  // Eight names and the indices 1 to 3 make eleven entries; the false stored under c counts, as
  // only nil means absent.
  EXPECT_EQ(11, t.size());
  EXPECT_TRUE(t.isBoolean("c"));
  EXPECT_EQ(1.5f, t.getNumber("n"));
  EXPECT_EQ(10.0f, t.getNumber(1));
  EXPECT_EQ("zed", str(t.getString("z")));
  EXPECT_EQ("two", str(t.getString(2)));
  EXPECT_EQ(1.0f, t.getTable(3).getNumber("v"));

  // Both handles reach the same script table.
  t.getTable("q").setNumber("v", 5);
  EXPECT_EQ(5.0f, inner.getNumber("v"));

  // A null pointer and an empty handle both store nil, which removes the entry just as remove
  // does. Eleven entries less p, q and r leave eight.
  t.setTable("p", nullptr);
  t.setTable("q", lua::LuaTable());
  t.remove("r");
  EXPECT_FALSE(t.isTable("p") || t.isTable("q") || t.isTable("r"));
  EXPECT_EQ(8, t.size());
  EXPECT_EQ(0, state.top());
}

// Keys are kept interned by the address they come from: the text there decides, whatever the
// address pushed before.
TEST_F(LuaTableTest, KeysAreTheirTextWhateverAddressTheyComeFrom) {
  run("k = { a = 1, ab = 2, abc = 3, b = 4, [string.rep('x', 100)] = 5 }");
  lua::LuaTable t = global("k");
  // The one buffer keeps its address while its text changes. A lookup that trusted the address
  // alone would still return 2 for "abc" after "ab" was read.
  char key[128] = "ab";
  struct Case {
    const char* text;
    float value;
  };
  // Longer, shorter, the same length, too long to be kept, and the first again.
  const Case cases[] = {{"ab", 2}, {"abc", 3}, {"a", 1}, {"b", 4}, {"ba", 0}, {"", 0}, {"ab", 2}};
  // The second pass starts with the 100-character key as the last text at this address, so the
  // short keys are tried after it as well.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      std::strcpy(key, c.text);
      EXPECT_EQ(c.value, t.getNumber(key));
    }
    std::memset(key, 'x', 100);
    // The memset overwrote the old terminating zero, so a new one has to end the text after
    // exactly 100 characters.
    key[100] = 0;
    EXPECT_EQ(5.0f, t.getNumber(key));
  }

  // A name's inline text changes in place; writes take the new text too.
  lang::String name("ab");
  EXPECT_EQ(2.0f, t.getNumber(name));
  name = "abc";
  EXPECT_EQ(3.0f, t.getNumber(name));
  // Writes through the name's own buffer and reads back through a literal at another address, so
  // the value must have been stored under the text.
  t.setNumber(name.c_str(), 30);
  EXPECT_EQ(30.0f, t.getNumber("abc"));
  EXPECT_EQ(0, state.top());
}

// A handle holds its table alive, and only while it exists: a released reference lets the
// interpreter collect the table.
TEST_F(LuaTableTest, AReleasedHandleLetsItsTableBeCollected) {
  // With __mode 'v' the entry does not keep its table alive, so after a collection weak[1] shows
  // whether something else still holds it.
  run("weak = setmetatable({}, { __mode = 'v' }) weak[1] = {}");
  lua::LuaTable weak = global("weak");
  {
    // The handle's reference is the only strong one, and it ends with this block.
    lua::LuaTable held = weak.getTable(1);
    run("collectgarbage()");
    EXPECT_TRUE(weak.isTable(1));
  }
  run("collectgarbage()");
  EXPECT_FALSE(weak.isTable(1));
}

TEST_F(LuaTableTest, SizeCountsEveryKey) {
  run("five = {1, 2, 3, a = 1, b = 2}");
  // Counts three positional and two named entries; Lua's # operator would give 3 here.
  EXPECT_EQ(5, global("five").size());
}

TEST_F(LuaTableTest, AccessIsRawAndMembersArePushedAlone) {
  // Both metamethods would show if they ran: a read of a missing key would give 99 and a write of
  // a new key would raise an error.
  run("guarded = setmetatable({}, {__index = function() return 99 end, __newindex = function() error('no') "
      "end})");
  lua::LuaTable guarded = global("guarded");
  EXPECT_EQ(0.0f, guarded.getNumber("x"));
  guarded.setNumber("x", 1);
  EXPECT_EQ(1.0f, guarded.getNumber("x"));

  // pushMember leaves its value on the stack for the caller, so something has to drop it again.
  lua::LuaStackRestore guard(&state);
  global("t").pushMember("three");
  // Only the member is left, not the table it was read from.
  EXPECT_EQ(1, state.top());
  EXPECT_EQ(3.0f, state.toNumber(1));
}

}  // namespace
