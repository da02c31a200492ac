#include <host/Json.h>

#include <gtest/gtest.h>

namespace {

using host::Array;
using host::Dictionary;
using host::Value;

TEST(JsonTest, ReadsEachKindAndWritesCompactText) {
  std::optional<Value> read = host::parseJson(
      R"({"s":"t\u00e9","i":-3,"big":18446744073709551615,"r":1.5,"b":false,"n":null,"a":[1,{}]})");
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["s"], Value("t\xc3\xa9"));
  EXPECT_EQ((*read)["i"], Value(-3));
  EXPECT_EQ((*read)["big"].type(), Value::REAL);
  EXPECT_EQ((*read)["r"], Value(1.5));
  EXPECT_EQ((*read)["b"], Value(false));
  EXPECT_TRUE((*read)["n"].isNull());
  EXPECT_EQ((*read)["a"], Value(Array{1, Dictionary{}}));
  // Escaped pairs make one character; the characters beside the surrogates stay.
  EXPECT_EQ(host::parseJson(R"(["\ud83d\ude00","\ud7ff\ue000",-0,1e2])"),
            Value(Array{"\xf0\x9f\x98\x80", "\xed\x9f\xbf\xee\x80\x80", 0, 100.0}));
  // A repeated key keeps its last value, a container too.
  EXPECT_EQ(host::parseJson(R"({"k":1,"k":{"x":[2]},"j":3})"),
            Value(Dictionary{{"k", Dictionary{{"x", Array{2}}}}, {"j", 3}}));

  EXPECT_EQ(host::writeJson(Dictionary{{"b", Array{1, 2.5, true, Value(), "x"}}, {"a", Dictionary{}}}),
            R"({"a":{},"b":[1,2.5,true,null,"x"]})");
}

TEST(JsonTest, RefusesWhatIsNotOneJsonDocument) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "",        "{",         "[1,]",      "{\"a\":1} x", "nul",         "\"\xff\"",
      "{'a':1}", "[1]\0[2]"s, "\"a\0b\""s, "\"\\ud800\"", "\"\\udc00\"", "\"\xed\xa0\x80\"",
      "1e400",   "01",        "NaN",       "[1] // more", "\"a\tb\"",    "{\"a\"}"};
  for (const std::string& text : cases) {
    std::string why;
    EXPECT_FALSE(host::parseJson(text, &why)) << text;
    EXPECT_NE(why, "") << text;
  }
  std::string deep(100000, '[');
  EXPECT_FALSE(host::parseJson(deep + std::string(100000, ']')));
}

TEST(JsonTest, RefusesToWriteWhatJsonCannotHold) {
  int view = 0;
  const Value cases[] = {Value(host::Date{1}), Value(host::Data{1}), Value::object(&view), Value(1.0 / 0.0)};
  for (const Value& value : cases) {
    EXPECT_FALSE(host::writeJson(Array{value}));
  }
}

}  // namespace
