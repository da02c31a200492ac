#include <host/Json.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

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
      "",        "{",          "[1,]",      "{\"a\":1} x", "nul",         "\"\xff\"",
      "{'a':1}", "[1]\0[2]"s,  "\"a\0b\""s, "\"\\ud800\"", "\"\\udc00\"", "\"\xed\xa0\x80\"",
      "1e400",   "01",         "NaN",       "[1] // more", "\"a\tb\"",    "{\"a\"}",
      "\"\xe4",  "[\"\xf0\x9f"};  // a character cut short at the end
  for (const std::string& text : cases) {
    std::string why, whyNotMembers;
    EXPECT_FALSE(host::parseJson(text, &why)) << text;
    EXPECT_NE(why, "") << text;
    Value ignored;
    EXPECT_FALSE(host::parseJsonMembers(
        "{\"a\":" + text + "}", [&ignored](std::string_view) { return host::MemberSlot{&ignored}; },
        &whyNotMembers))
        << text;
    EXPECT_NE(whyNotMembers, "") << text;
    EXPECT_FALSE(host::parseJsonDocument(text)) << text;
  }
  std::string deep(100000, '[');
  EXPECT_FALSE(host::parseJson(deep + std::string(100000, ']')));
}

// nlohmann's model of a document, for the readers that work on it: as deep as its reader allows and
// no deeper (nothing deeper is made, however deep the text goes), and what is wrong told without
// quoting the text.
TEST(JsonTest, ReadsADocumentNestedNoDeeperThanItsReaderAllows) {
  const auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto objects = [](int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level) text += "{\"k\":";
    return text + "0" + std::string(depth, '}');
  };
  for (const auto& nested :
       {std::function<std::string(int)>(arrays), std::function<std::string(int)>(objects)}) {
    for (const int bound : {1, 3, host::MAX_JSON_DEPTH}) {
      SCOPED_TRACE(nested(1) + " to " + std::to_string(bound));
      EXPECT_TRUE(host::parseJsonDocument(nested(bound), bound));
      for (const int depth : {bound + 1, 100000}) {
        std::string why;
        EXPECT_FALSE(host::parseJsonDocument(nested(depth), bound, &why)) << depth;
        EXPECT_EQ(why, "nested deeper than " + std::to_string(bound)) << depth;
      }
    }
  }
  EXPECT_EQ(host::parseJsonDocument(R"({"a": [1, {"b": null}]})", 3),
            nlohmann::json::parse(R"({"a": [1, {"b": null}]})"));

  std::string why;
  EXPECT_FALSE(host::parseJsonDocument(R"({"secret": s3cr3t})", host::MAX_JSON_DEPTH, &why));
  EXPECT_EQ(why, "not well-formed JSON (byte 12)");
}

// The members of an object go to their slots as parseJson would read their values, objects
// member by member where their slots say so, with the nesting counted from the outermost object.
TEST(JsonTest, ReadsAnObjectMemberByMemberIntoItsSlots) {
  Dictionary slots, inner;
  const host::MemberSlots innerSlots = [&inner](std::string_view key) {
    return host::MemberSlot{&inner[std::string(key)]};
  };
  const host::MemberSlots slotFor = [&](std::string_view key) {
    return host::MemberSlot{&slots[std::string(key)], key[0] == 'm' ? &innerSlots : nullptr};
  };
  ASSERT_TRUE(host::parseJsonMembers(
      R"({"k":1,"a":{"x":[2,{"y":null}]},"k":"again","e":[],"m":{"p":{"q":1},"r":[3]},"m2":[{}]})", slotFor));
  EXPECT_EQ(slots, (Dictionary{{"k", "again"},
                               {"a", Dictionary{{"x", Array{2, Dictionary{{"y", Value()}}}}}},
                               {"e", Array{}},
                               {"m", Dictionary{}},
                               {"m2", Array{Dictionary{}}}}));
  EXPECT_EQ(inner, (Dictionary{{"p", Dictionary{{"q", 1}}}, {"r", Array{3}}}));

  for (const char* notAnObject : {"[1]", "[]", "null", "\"text\"", "5", "true"}) {
    std::string why;
    EXPECT_FALSE(host::parseJsonMembers(notAnObject, slotFor, &why)) << notAnObject;
    EXPECT_EQ(why, "not an object") << notAnObject;
  }
  const auto nested = [](const char* key, int depth) {
    return "{\"" + std::string(key) + "\":{\"a\":" + std::string(depth - 2, '[') +
           std::string(depth - 2, ']') + "}}";
  };
  for (const char* key : {"a", "m"}) {
    EXPECT_TRUE(host::parseJson(nested(key, 256))) << key;
    EXPECT_TRUE(host::parseJsonMembers(nested(key, 256), slotFor)) << key;
    EXPECT_FALSE(host::parseJson(nested(key, 257))) << key;
    EXPECT_FALSE(host::parseJsonMembers(nested(key, 257), slotFor)) << key;
  }
}

// Text that is all ASCII skips the byte-by-byte UTF-8 check: a byte that is not UTF-8 is still
// refused at any place in the text, and escaped surrogates are checked with or without other
// non-ASCII characters.
TEST(JsonTest, ChecksTheTextWhereverItLeavesAscii) {
  for (size_t at = 0; at < 20; ++at) {
    const std::string before = "[\"" + std::string(at, 'a'), after = "\"]";
    EXPECT_FALSE(host::parseJson(before + "\xff" + after)) << at;
    EXPECT_FALSE(host::parseJson(before + "\xed\xb0\x80" + after)) << at;
    const std::optional<Value> read = host::parseJson(before + "\xc3\xa9" + after);
    ASSERT_TRUE(read) << at;
    EXPECT_EQ((*read->array())[0].string()->size(), at + 2) << at;
  }
  for (const char* text :
       {"[\"\\udc00\"]", "[\"\xc3\xa9\\udc00\"]", "{\"\\udc00\":1}", "[\"\\n\", \"\\udfff\"]"}) {
    std::string why;
    EXPECT_FALSE(host::parseJson(text, &why)) << text;
    EXPECT_EQ(why, "an unpaired surrogate in a string") << text;
  }
}

// Small texts are read from a copy on the stack, larger ones from the heap, each with room for the
// reader's 16-byte blocks: the same either side of the boundary, a character cut short at the very
// end included (a sanitizer build sees a block read past the copy).
TEST(JsonTest, ReadsTextsOnEitherSideOfTheStackCopySize) {
  for (size_t length = 4085; length < 4100; ++length) {
    const std::string letters(length, 'a');
    EXPECT_EQ(host::parseJson("[\"" + letters + "\"]"), Value(Array{letters})) << length;
    EXPECT_FALSE(host::parseJson("[\"" + letters + "\xf0\x9f")) << length;
  }
}

// Awkward numbers read as the C library reads them: the nearest double, zero with its sign, no
// matter how many digits (the reader's own full-precision path read zero with 23 decimal zeros as
// a tiny non-zero number).
TEST(JsonTest, NumbersReadExactly) {
  const std::string zeros(400, '0');
  const std::string reals[] = {
      "0.00000000000000000000000",
      "-0.00000000000000000000000000",
      "0." + zeros,
      "0." + zeros + "1",
      "0." + zeros + "1e400",
      "1." + zeros + "1",
      "1" + zeros.substr(0, 30) + ".0",
      "0.1",
      "1e-7",
      "1E+2",
      "100e-2",
      "123456789012345678901234567890e-20",
      "9007199254740993.0",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "4.9e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "-1e-400",
      "18446744073709551616",
      "-9223372036854775809",
      "0.000000000000000000000000000000000000000001e42",
  };
  for (const std::string& text : reals) {
    const std::optional<Value> read = host::parseJson("[" + text + "]");
    ASSERT_TRUE(read) << text;
    const Value& number = (*read->array())[0];
    ASSERT_EQ(number.type(), Value::REAL) << text;
    const double expected = std::strtod(text.c_str(), nullptr), got = number.doubleValue();
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << text << " read as " << got << ", not " << expected;
  }
  EXPECT_EQ(host::parseJson("0.00000000000000000000000")->doubleValue(), 0.0);
  // Whole numbers stay whole while they fit.
  const std::pair<const char*, int64_t> integers[] = {{"0", 0},
                                                      {"-0", 0},
                                                      {"9007199254740993", 9007199254740993},
                                                      {"-9223372036854775808", INT64_MIN},
                                                      {"9223372036854775807", INT64_MAX}};
  for (const auto& [text, value] : integers) EXPECT_EQ(host::parseJson(text), Value(value)) << text;
  std::string why;
  EXPECT_FALSE(host::parseJson("[1.7976931348623159e308]", &why));
  EXPECT_EQ(why, "a number too large for a double");
}

TEST(JsonTest, RefusesToWriteWhatJsonCannotHold) {
  int view = 0;
  const Value cases[] = {Value(host::Date{1}), Value(host::Data{1}), Value::object(&view), Value(1.0 / 0.0)};
  for (const Value& value : cases) {
    EXPECT_FALSE(host::writeJson(Array{value}));
  }
}

}  // namespace
