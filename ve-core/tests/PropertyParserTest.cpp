/*
 * Checks how a property text is split into keys and values, how the values turn into booleans,
 * integers and floats, and how failures are worded. A parser is built from a text and a set name,
 * and that name comes back in the messages of later failures. Small helpers turn a lookup or a
 * thrown IOException into a plain string, so that outcomes compare as text.
 */
#include "IoTestSupport.h"

#include <io/IOException.h>
#include <io/PropertyParser.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using io::PropertyParser;

namespace {

std::string messageOf(const std::function<void()>& action) {
  return iotest::failureOf<io::IOException>(action);
}

// The value is copied into the returned string because the parser that handed out the pointer ends
// with this function. A null pointer becomes "(missing)", so the table below can expect an absent
// key like any other value.
std::string valueOf(const char* text, const char* key) {
  PropertyParser set(text, "test.prop");
  const char* value = set.getString(key);
  return value ? value : "(missing)";
}

TEST(PropertyParserTest, ParsesKeysAndValues) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  // Keys are found in lower case only, trailing blanks are dropped, and an empty value takes the
  // following line. A comment swallows its line end, so "1 -- note" joins the next line to "1
  // b=2". A semicolon ends a value but then belongs to the next key, ";b".
  const Case cases[] = {
      {"Key = Value\n", "key", "Value"},
      {"Key = Value\n", "Key", "(missing)"},
      {"a = x y   \t\n", "a", "x y"},
      {"a=\nb=2\n", "a", "b=2"},
      {"a=\nb=2\n", "b", "(missing)"},
      {"a=1 -- note\nb=2\n", "a", "1 b=2"},
      {"a=--5\nb=2\n", "a", "b=2"},
      {"a=1;b=2", "a", "1"},
      {"a=1;b=2", ";b", "2"},
      {"=x\n", "", "x"},
      {"path = \"c:\\x\",y = z\r\n", "path", "\"c:\\x\",y = z"},
      {"a=1\n", "a", "1"},
      {"z=1\ny=2\nx=3\n", "y", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, valueOf(c.text, c.key));
  }
}

TEST(PropertyParserTest, ZeroByteEndsTheText) {
  const char text[] = "a=1\0b=2";
  // The explicit length of 7 carries the zero byte and "b=2" into the string; a plain C string
  // would stop before them and prove nothing.
  PropertyParser set(lang::String(text, sizeof(text) - 1), "z");
  EXPECT_TRUE(set.hasKey("a"));
  EXPECT_FALSE(set.hasKey("b"));
}

TEST(PropertyParserTest, GetFillsTheArrayOnlyWhenTheKeyExists) {
  PropertyParser set("name = hello\n", "n");
  lang::Array<char> out;
  out.add('?');
  EXPECT_FALSE(set.get("other", out));
  ASSERT_EQ(1, out.size());
  EXPECT_TRUE(set.get("name", out));
  // The old '?' is gone, and the size is the five letters of "hello" plus the terminating zero.
  ASSERT_EQ(6, out.size());
  EXPECT_STREQ("hello", out.data());
}

TEST(PropertyParserTest, EmptyOrCommentOnlyTextHasNoKeys) {
  for (const char* text : {"", "  \n\t", "-- only a comment\n   -- and another"}) {
    PropertyParser set(text, "empty.prop");
    EXPECT_FALSE(set.hasKey(""));
    EXPECT_EQ("Failed to parse boolean, no key on in \"empty.prop\"",
              messageOf([&] { set.getBoolean("on"); }));
    EXPECT_EQ("Failed to parse number, no key n in \"empty.prop\"", messageOf([&] { set.getInt("n"); }));
    EXPECT_EQ("Failed to parse number, no key f in \"empty.prop\"", messageOf([&] { set.getFloat("f"); }));
  }
}

TEST(PropertyParserTest, MissingEqualsNamesKeyLineSetAndCommentFreeText) {
  // The key is quoted in lower case, while the quoted text keeps "ABC" and loses the comment line
  // and the indent before "b=2".
  EXPECT_EQ("Missing \"abc=<value>\" on line 5 of property set \"p.txt\":\na=1\nb=2\nABC\n\n",
            messageOf([] { PropertyParser("a=1\n-- comment line\n  b=2\nABC\n\n", "p.txt"); }));
  EXPECT_EQ("Missing \"x=<value>\" on line 1 of property set \"q\":\nx y=1",
            messageOf([] { PropertyParser("x y=1", "q"); }));
}

TEST(PropertyParserTest, BooleansAcceptTheirWordsInAnyCase) {
  PropertyParser set("a=TRUE\nb=Yes\nc=Enabled\nd=1\ne=false\nf=NO\ng=Disabled\nh=0\ni=2\n", "flags");
  for (const char* key : {"a", "b", "c", "d"}) EXPECT_TRUE(set.getBoolean(key)) << key;
  for (const char* key : {"e", "f", "g", "h"}) EXPECT_FALSE(set.getBoolean(key)) << key;
  EXPECT_EQ("Failed to parse boolean i from \"flags\"", messageOf([&] { set.getBoolean("i"); }));
}

TEST(PropertyParserTest, IntegersMustBeWholeAndWithin32Bits) {
  // Leading digits are enough, so "12abc" is 12, and "abc" reads as 0, whereas ".x" fails. 1e10 is
  // whole but exceeds 32 bits and gets the same message as 3.5.
  PropertyParser set("a=3.0\nb=3.5\nc=1e10\nd=12abc\ne=abc\nf=-2147483648\ng=.x\n", "nums");
  EXPECT_EQ(3, set.getInt("a"));
  EXPECT_EQ(12, set.getInt("d"));
  EXPECT_EQ(0, set.getInt("e"));
  // Written as a difference because 2147483648 does not fit an int, so the plain negative literal
  // would have a wider type.
  EXPECT_EQ(-2147483647 - 1, set.getInt("f"));
  EXPECT_EQ("Failed to parse integer b from \"nums\" (number is not integer)",
            messageOf([&] { set.getInt("b"); }));
  EXPECT_EQ("Failed to parse integer c from \"nums\" (number is not integer)",
            messageOf([&] { set.getInt("c"); }));
  EXPECT_EQ("Failed to parse integer g from \"nums\"", messageOf([&] { set.getInt("g"); }));
}

TEST(PropertyParserTest, FloatsReadTheLeadingNumber) {
  // An exponent without digits, as in "1ex", is an error and not read as 1; text after a complete
  // number is ignored.
  PropertyParser set("a=0.25\nb=1ex\nc=-2.5e1 metres\n", "floats");
  EXPECT_FLOAT_EQ(0.25f, set.getFloat("a"));
  EXPECT_FLOAT_EQ(-25.0f, set.getFloat("c"));
  EXPECT_EQ("Failed to parse number b from \"floats\"", messageOf([&] { set.getFloat("b"); }));
}

TEST(PropertyParserTest, ResetReplacesEverything) {
  PropertyParser set("a=1\n", "first");
  set.reset("b=2\n", "second");
  EXPECT_FALSE(set.hasKey("a"));
  EXPECT_EQ(2, set.getInt("b"));
  // The message names "second", so reset replaces the set name along with the keys.
  EXPECT_EQ("Failed to parse number, no key a in \"second\"", messageOf([&] { set.getInt("a"); }));
}

}  // namespace
