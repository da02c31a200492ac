/*
 * Checks percent-encoding of whole URLs and of single components, and decoding back to UTF-8 text.
 * Each test runs a table of inputs through one function and compares the results. Texts with a
 * zero byte inside are built with an explicit length, as a plain literal would end at that byte.
 */
#include <host/PercentEncoding.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PercentEncodingTest, EncodesWhatAURLCannotHold) {
  // A percent sign passes unchanged here, unlike in a component, where it becomes %25.
  const std::pair<std::string, std::string> cases[] = {
      {"showScore(1, 'a')", "showScore(1,%20'a')"},
      {"100%", "100%"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\xC3\xA4\n\x7F", "%C3%A4%0A%7F"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(host::percentEncode(text), encoded) << text;
}

TEST(PercentEncodingTest, EncodesAComponentToItsUnreservedCharactersAndThoseAlsoKept) {
  // The second field lists characters kept besides the unreserved ones: with "+()" a phone number
  // keeps its plus and parentheses, but its space still becomes %20.
  const struct {
    std::string text;
    const char* alsoKept;
    std::string encoded;
  } cases[] = {
      {"a-Z_0.9~", "", "a-Z_0.9~"},
      {"a b&c=d+e/f%", "", "a%20b%26c%3Dd%2Be%2Ff%25"},
      {std::string("a\0b", 3), "", "a%00b"},
      {std::string("+1 (555)\0", 9), "+()", "+1%20(555)%00"},
      {"\xC3\xA4", "", "%C3%A4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::percentEncodeComponent(c.text, c.alsoKept), c.encoded) << c.text;
}

TEST(PercentEncodingTest, DecodesOnlyWellFormedEscapesOfUTF8Text) {
  // One bad escape refuses the whole text.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"showScore(1,%20'a')", "showScore(1, 'a')"},
      {"%c3%A4%00x", std::string("\xC3\xA4\0x", 4)},
      {"plain", "plain"},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"%G0", std::nullopt},
      {"%FF", std::nullopt},           // no UTF-8 lead byte
      {"%C3", std::nullopt},           // cut sequence
      {"%C0%AF", std::nullopt},        // overlong
      {"%ED%A0%80", std::nullopt},     // surrogate
      {"%F4%90%80%80", std::nullopt},  // past U+10FFFF
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(host::percentDecodeUTF8(text), decoded) << text;
}

}  // namespace
