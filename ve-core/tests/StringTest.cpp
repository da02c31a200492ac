/*
 * Pins down the observable behaviour of the `lang` string type and of the number parsing,
 * saturating addition, digit test and clock helpers beside it. The string tests build a `String`
 * from a literal, run an operation and compare text, length or capacity with values worked out by
 * hand. The parsing tests go from the raw scanners up to `Float::parse` and `Integer::parse`, and
 * also check where the end pointer lands and what happens to the error slot. Each test builds its
 * own data, so they can run in any order.
 */
#include <lang/Array.h>
#include <lang/Character.h>
#include <lang/Float.h>
#include <lang/FormatException.h>
#include <lang/Integer.h>
#include <lang/String.h>
#include <lang/System.h>

#include <gtest/gtest.h>
#include <sys/time.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using lang::String;

namespace {

// The text reaches `String` through a terminated pointer, so `c` must not be the zero character,
// and a negative `n` would become a huge size in `std::string`.
String repeat(char c, int n) {
  return String(std::string(n, c).c_str());
}

// Growth takes the larger of the needed size and the old capacity plus half. From 15 that is 15 +
// 7 = 22, enough for 16 or 22 characters, while 40 exceeds it and is used exactly.
TEST(StringTest, CapacityStaysInlineUpTo15AndGrowsByHalf) {
  EXPECT_EQ(15, String().capacity());
  EXPECT_EQ(0, String().length());
  EXPECT_EQ(15, repeat('a', 15).capacity());
  EXPECT_EQ(22, repeat('a', 16).capacity());
  EXPECT_EQ(22, repeat('a', 22).capacity());
  EXPECT_EQ(40, repeat('a', 40).capacity());

  String s = repeat('a', 22);
  s.append("b");  // 22 + 11 beats the 23 needed
  EXPECT_EQ(33, s.capacity());
  EXPECT_EQ(repeat('a', 22) + "b", s);
}

TEST(StringTest, CapacityNeverShrinks) {
  String s = repeat('x', 40);
  s = "short";
  // The shorter text reuses the 40 character buffer, so its terminator has to be written at index
  // 5, inside the old contents.
  EXPECT_EQ(40, s.capacity());
  EXPECT_EQ(String("short"), s);
  EXPECT_EQ('\0', s.c_str()[5]);
}

TEST(StringTest, AssignFromOwnText) {
  String s("hello world");
  // Source and destination overlap here, so the five characters must survive being moved to the
  // front of their own buffer.
  s.assign(s.c_str() + 6, 5u);
  EXPECT_EQ(String("world"), s);

  String t("hello world");
  // An oversized count is cut to what remains after the position: 11 - 6 = 5 characters.
  t.assign(t, 6, 0xFFFFFFFF);
  EXPECT_EQ(String("world"), t);

  // With 24 characters the text no longer fits inline, so this covers the overlap in an allocated
  // buffer too.
  String heap = repeat('a', 20) + "tail";
  heap.assign(heap, 20, 2);
  EXPECT_EQ(String("ta"), heap);
  EXPECT_EQ(String("ta").length(), static_cast<int>(strlen(heap.c_str())));
}

// Position 5 lies past the three characters of `s`. The target is emptied rather than keeping its
// old "xyz".
TEST(StringTest, AssignPositionBeyondEndSelectsNothing) {
  String s("abc");
  String t("xyz");
  t.assign(s, 5, 0xFFFFFFFF);
  EXPECT_EQ(String(), t);
}

TEST(StringTest, AppendToItselfDoubles) {
  String inlineText("abc");
  inlineText.append(inlineText);
  EXPECT_EQ(String("abcabc"), inlineText);

  String growing("0123456789");  // 20 bytes do not fit inline
  growing.append(growing);
  EXPECT_EQ(String("01234567890123456789"), growing);
  EXPECT_EQ(22, growing.capacity());

  String part("abcdef");
  part.append(part, 4, 0xFFFFFFFF);
  EXPECT_EQ(String("abcdefef"), part);
  // Position 8 equals the current length, so nothing is left to append.
  part.append(part, 8, 0xFFFFFFFF);
  EXPECT_EQ(String("abcdefef"), part);
}

// Each separator found adds one piece, so leading, trailing and doubled separators give empty
// ones. Matches are taken from the left without overlap: "aaa" by "aa" leaves "" and "a". An empty
// separator returns the whole text as one piece.
TEST(StringTest, SplitKeepsEmptyPieces) {
  const struct {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {",a", ",", {"", "a"}},
      {"", ",", {""}},
      {"abc", "", {"abc"}},
      {"abc", ",", {"abc"}},
      {"a::b::", "::", {"a", "b", ""}},
      {"aaa", "aa", {"", "a"}},
      {"ab", "abc", {"ab"}},
  };
  for (const auto& c : cases) {
    const lang::Array<String> pieces = String(c.text).split(c.sep);
    std::vector<std::string> got;
    for (const String& piece : pieces) got.push_back(piece.c_str());
    EXPECT_EQ(c.pieces, got) << '"' << c.text << "\" by \"" << c.sep << '"';
  }
}

TEST(StringTest, GetAndGetChars) {
  String s("hello");
  char buf[8];
  // The size passed to `get` includes the terminator, so 3 leaves room for two characters.
  s.get(buf, 3);
  EXPECT_STREQ("he", buf);
  s.get(buf, sizeof(buf));
  EXPECT_STREQ("hello", buf);

  char chars[4] = {'#', '#', '#', '#'};
  // The range is half open and no terminator is written: indices 1 and 2 are copied and the last
  // two '#' stay.
  s.getChars(1, 3, chars);
  EXPECT_EQ(std::string("el##"), std::string(chars, 4));
  s.getChars(3, 3, chars);
  EXPECT_EQ(std::string("el##"), std::string(chars, 4));
}

// The bytes C2 A0 are the UTF-8 no-break space, which must survive at either end.
TEST(StringTest, TrimLooksOnlyAtAsciiWhitespace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" \t\n", ""},
      {"", ""},
      {"  a b \r\n\v\f", "a b"},
      {"x\xC2\xA0", "x\xC2\xA0"},
      {"\xC2\xA0x ", "\xC2\xA0x"},
  };
  for (const Case& c : cases) EXPECT_EQ(String(c.out), String(c.in).trim()) << '"' << c.in << '"';
}

TEST(StringTest, CaseMappingChangesOnlyAsciiLetters) {
  // The literals are split because a hex escape takes every hex digit after it, and the letter E
  // would become part of the escape.
  EXPECT_EQ(String("STRA\xC3\x9F"
                   "E 1"),
            String("stra\xC3\x9F"
                   "e 1")
                .toUpperCase());
  EXPECT_EQ(String("stra\xC3\x9F"
                   "e 1"),
            String("STRA\xC3\x9F"
                   "E 1")
                .toLowerCase());
  EXPECT_EQ(String("a/b/c"), String("a\\b\\c").replace('\\', '/'));
}

// Results are sized from their own length, not from the source's capacity. The 31 characters of
// `big` sit in a capacity of 33, yet its converted copies get 31, since 31 exceeds the 22 reached
// by growing from 15.
TEST(StringTest, DerivedStringsStartFromEmpty) {
  String big = repeat('a', 30);
  big.append("b");  // capacity 33
  EXPECT_EQ(15, String("  ab  ").trim().capacity());
  EXPECT_EQ(22, (repeat('a', 16) + "   ").trim().capacity());
  EXPECT_EQ(31, big.toUpperCase().capacity());
  EXPECT_EQ(31, big.replace('a', 'c').capacity());
  EXPECT_EQ(15, String(" x").toLowerCase().capacity());
}

TEST(StringTest, SearchAndCompare) {
  String s("path/to/file.txt");
  EXPECT_EQ(4, s.indexOf('/'));
  EXPECT_EQ(7, s.indexOf('/', 5));
  EXPECT_EQ(-1, s.indexOf('#'));
  EXPECT_EQ(5, s.indexOf(String("to")));
  // The start position is the first index tried, so the match at 5 is missed when searching from
  // 6.
  EXPECT_EQ(-1, s.indexOf(String("to"), 6));
  EXPECT_EQ(7, s.lastIndexOf('/'));
  EXPECT_TRUE(s.startsWith("path"));
  EXPECT_TRUE(s.endsWith(".txt"));
  EXPECT_FALSE(String("a").endsWith("ba"));
  EXPECT_EQ(String("file.txt"), s.substring(8));
  EXPECT_EQ(String("to"), s.substring(5, 7));

  EXPECT_TRUE(String("ab") == "ab");
  EXPECT_TRUE(String("ab") != String("abc"));
  EXPECT_TRUE(String("ab") < String("abc"));
  EXPECT_TRUE(String("ab") < String("b"));
  EXPECT_FALSE(String("b") < String("ab"));
  // Bytes compare as unsigned; as signed values 0x80 would sort below 0x7F.
  EXPECT_TRUE(String("\x7F") < String("\x80"));
  EXPECT_EQ(String("a\0b", 3), String("a\0b", 3));
  // The strings differ only behind an embedded zero, so comparison has to use the stored length
  // instead of stopping at the terminator.
  EXPECT_NE(String("a\0b", 3), String("a\0c", 3));
}

TEST(StringTest, ScanStringReadsOneToken) {
  const char* text = "  abc def";
  const char* end = nullptr;
  char buf[3];
  EXPECT_EQ(2, String::scanString(text, buf, sizeof(buf), &end));
  EXPECT_STREQ("ab", buf);
  // Two characters fit, but the scan still consumes the whole token: the end is the space at index
  // 5, and the 'c' is dropped.
  EXPECT_EQ(text + 5, end);

  char big[16];
  EXPECT_EQ(3, String::scanString(end, big, sizeof(big), &end));
  EXPECT_STREQ("def", big);
  EXPECT_EQ('\0', *end);
  EXPECT_EQ(0, String::scanString(end, big, sizeof(big), nullptr));
  EXPECT_STREQ("", big);
}

struct ScanCase {
  const char* text;
  double value;
  int endOffset;
  int err;
};

// The end is the first unused character, except when the text runs out: then it stays on the last
// character, so "12" ends at 1, not 2. An unfinished exponent gives 0 without an error, while a
// wrong character after the 'e' gives 648. For the 401 digit number the scan stops at index 309,
// the digit that takes the value past the range of a double.
TEST(StringTest, ScanDoubleValuesEndPositionsAndErrors) {
  const double inf = HUGE_VAL;
  const std::string hugeDigits = "1" + std::string(400, '0');
  const std::string minusHugeDigits = "-" + hugeDigits + " ";
  const ScanCase cases[] = {
      {" 12.5e1x", 125, 7, 0},
      {"12", 12, 1, 0},
      {"1e2", 100, 2, 0},
      {"-.5", -0.5, 2, 0},
      {".x", 0, 1, 623},
      {"1ex", 0, 2, 648},
      {"1e+", 0, 2, 0},
      {"1e", 0, 1, 0},
      {"abc", 0, 0, 0},
      {".", 0, 0, 0},
      {"", 0, 0, 0},
      {"  ", 0, 1, 0},
      {"-", 0, 0, 0},
      {"3.", 3, 1, 0},
      {"3.x", 3, 2, 0},
      {"+7 ", 7, 2, 0},
      {"1.5E-2;", 0.015, 6, 0},
      {"2d3", 2000, 2, 0},
      {"0.25", 0.25, 3, 0},
      {"1e400", inf, 4, 0},
      {"1e-400", 0, 5, 0},
      {hugeDigits.c_str(), inf, 309, 0},
      {minusHugeDigits.c_str(), -inf, 310, 0},
  };
  for (const ScanCase& c : cases) {
    const char* end = nullptr;
    // Starting at -1 shows that success really writes 0 to the slot.
    int err = -1;
    const double v = String::scanDouble(c.text, &end, &err);
    EXPECT_DOUBLE_EQ(c.value, v) << '"' << c.text << '"';
    EXPECT_EQ(c.endOffset, end - c.text) << '"' << c.text << '"';
    EXPECT_EQ(c.err, err) << '"' << c.text << '"';
  }
}

TEST(StringTest, ScanDoubleManyFractionDigits) {
  EXPECT_DOUBLE_EQ(0.1234567890123456789012,
                   String::scanDouble("0.1234567890123456789012", nullptr, nullptr));
}

// The first call ends on the space, the second on the '2' itself, so the third reads 2 again. A
// loop that waits for the terminator would not finish.
TEST(StringTest, ScanDoubleFedBackStaysOnLastDigit) {
  const char* p = "1 2";
  double values[3];
  for (double& v : values) v = String::scanDouble(p, &p, nullptr);
  EXPECT_EQ(1, values[0]);
  EXPECT_EQ(2, values[1]);
  EXPECT_EQ(2, values[2]);
}

// Text without a number, such as "abc", counts as 0 and not as an error. A real error throws when
// the slot is null and is stored in the slot otherwise.
TEST(FloatTest, ParseThrowsOnlyWithoutErrorSlot) {
  const char* end = nullptr;
  EXPECT_EQ(0.0f, lang::Float::parse("abc", &end, nullptr));
  EXPECT_EQ(1.5f, lang::Float::parse("1.5", &end, nullptr));

  try {
    lang::Float::parse(".x", &end, nullptr);
    FAIL() << "no exception";
  } catch (const lang::FormatException& e) {
    EXPECT_EQ(String("Double::parse({0}) failed"), e.getMessage().pattern());
    EXPECT_EQ(String(".x"), e.getMessage().argument(0).stringValue());
    EXPECT_EQ(String("Double::parse(.x) failed"), e.getMessage().format());
  }

  int err = 0;
  EXPECT_EQ(0.0f, lang::Float::parse("1e", &end, &err));
  EXPECT_EQ(0, err);
  EXPECT_EQ(0.0f, lang::Float::parse("1ex", &end, &err));
  EXPECT_EQ(648, err);
}

TEST(FloatTest, Limits) {
  EXPECT_EQ(3.4028235e38f, lang::Float::MAX_VALUE);
  // This is the smallest normal positive value, not the most negative one.
  EXPECT_EQ(1.1754944e-38f, lang::Float::MIN_VALUE);
}

TEST(IntegerTest, ParseLikeStrtolAndLeavesErrAlone) {
  const char* text = "42abc";
  const char* end = nullptr;
  // The odd start value shows that the slot is not written, even on success.
  int err = 77;
  EXPECT_EQ(42, lang::Integer::parse(text, &end, &err));
  EXPECT_EQ(text + 2, end);
  EXPECT_EQ(77, err);
  EXPECT_EQ(-17, lang::Integer::parse("  -17"));
  EXPECT_EQ(0, lang::Integer::parse("x"));
}

// Covers values one step outside the int range as well as digit runs too long for 64 bits.
TEST(IntegerTest, ParseClampsToIntRange) {
  EXPECT_EQ(INT_MAX, lang::Integer::parse("2147483648"));
  EXPECT_EQ(INT_MAX, lang::Integer::parse("99999999999999999999999"));
  EXPECT_EQ(INT_MIN, lang::Integer::parse("-2147483649"));
  EXPECT_EQ(INT_MIN, lang::Integer::parse("-99999999999999999999999"));
  EXPECT_EQ(INT_MAX, lang::Integer::parse("2147483647"));
}

// The last two cases reach -1 and `bottom` by plain addition, so clamping must not trigger early.
TEST(IntegerTest, AddSaturatingHoldsAtTheEndsOfTheRange) {
  const int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
  const struct {
    int64_t a, b, sum;
  } cases[] = {{1, 2, 3},         {top - 1, 1, top},       {top, 1, top},
               {top, top, top},   {bottom, -1, bottom},    {bottom, bottom, bottom},
               {top, bottom, -1}, {bottom + 1, -1, bottom}};
  for (const auto& c : cases) EXPECT_EQ(c.sum, lang::Integer::addSaturating(c.a, c.b)) << c.a << " + " << c.b;
}

TEST(CharacterTest, IsDigitOnlyAsciiDigits) {
  // Going past 255 catches a cut to one byte: 304 would then look like '0'.
  for (int c = -1; c < 400; ++c) EXPECT_EQ(c >= '0' && c <= '9', lang::Character::isDigit(c)) << c;
}

TEST(SystemTest, CurrentTimeMicrosIsWallClock) {
  timeval before;
  timeval after;
  // The two readings bracket the call, which holds as long as the system clock isn't set back in
  // between.
  gettimeofday(&before, nullptr);
  const int64_t now = lang::System::currentTimeMicros();
  gettimeofday(&after, nullptr);
  EXPECT_LE(before.tv_sec * 1000000LL + before.tv_usec, now);
  EXPECT_GE(after.tv_sec * 1000000LL + after.tv_usec, now);
}

}  // namespace
