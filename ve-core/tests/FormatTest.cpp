/*
 * Pins the text that Format makes from a pattern and its arguments, the errors it throws for
 * malformed patterns, and how a single Formattable prints itself. Most tests walk a table and
 * label a failure with its pattern or value. A format error carries another Format as its message,
 * so the tests look at that message's pattern and arguments first and at its finished text
 * separately. The buffer tests rest on one rule: the returned count describes the whole text even
 * when the buffer holds only part of it.
 */
#include <lang/Format.h>
#include <lang/FormatException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using lang::Format;
using lang::Formattable;
using lang::String;

namespace {

// The argument converts from text or a number right in the table; a default-built one stands for
// no value and prints as nothing.
struct FormatCase {
  const char* pattern;
  Formattable arg;
  const char* expected;
};

TEST(FormatTest, PlaceholdersAndNumberFormats) {
  // A bare number keeps six significant digits, so 1234567 turns into an exponent form unless '#'
  // asks for it whole. The letters d and i cut toward zero, and digits before x are ignored. As a
  // padding example, 0000.0 asks for four characters in all: "2.5" has three, so one zero is
  // added. A backslash makes the next character plain and vanishes at the end of the pattern.
  const FormatCase cases[] = {
      {"Failed to open {0}", "a.txt", "Failed to open a.txt"},
      {"{0}", 0.5, "0.5"},
      {"{0}", 1234567, "1.23457e+06"},
      {"{0}", 17, "17"},
      {"{0,}", 1.5, "1.5"},
      {"{0,#}", 1234567, "1234567"},
      {"{0,d}", 2.9, "2"},
      {"{0,d}", -2.9, "-2"},
      {"{0,i}", -3.7, "-3"},
      {"{0,x}", 255, "ff"},
      {"{0,X}", 255, "FF"},
      {"{0,08x}", 255, "ff"},
      {"{0,x}", -1, "ffffffff"},
      {"{0,#.##}", 3.14159, "3.14"},
      {"{0,000}", 3, "003"},
      // Padding counts the zeros before the point only, over the whole text: a value narrower
      // than it is filled with zeros after the sign, '#' pads nothing.
      {"{0,0000.0}", 2.5, "02.5"},
      {"{0,000000.00}", -1.5, "-01.50"},
      {"{0,###0}", 5, "5"},
      {"{0,#0.#}", 5, "5.0"},
      {"{0,00.0}", 3.14159, "3.1"},
      {"{0,.00}", 2.5, "2.50"},
      {"{0,#,###.0}", 1234.56, "1234.6"},
      {"{0,00}", "x", "x"},
      {"\\{0}", "unused", "{0}"},
      {"a\\\\b", "unused", "a\\b"},
      {"ab\\", "unused", "ab"},
      {"abc{", "unused", "abc{"},
      {"a}b", "unused", "a}b"},
      {"<{0}>", Formattable(), "<>"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(String(c.expected), Format(c.pattern, c.arg).format()) << c.pattern;
  }
}

TEST(FormatTest, DigitAfterIndexIsReadAsNumberFormat) {
  // An index is one digit long: the 1 picks the second argument, 7, and the 2 is left over as a
  // number format that does not change the text.
  EXPECT_EQ(String("7"), Format("{12}", 0, 7).format());
  EXPECT_EQ(String("b a 0.25"), Format("{1} {0} {2}", "a", "b", 0.25).format());
  EXPECT_EQ(String("a b c d"), Format("{0} {1} {2} {3}", "a", "b", "c", "d").format());
}

// The message is the unfilled pattern of the exception's own Format. The position counts from 0 in
// the faulty pattern, so the x of "ab{x}" is at 3.
struct ErrorCase {
  const char* pattern;
  int argumentCount;
  const char* message;
  int position;
};

TEST(FormatTest, MalformedPlaceholdersThrowWithPosition) {
  const ErrorCase cases[] = {
      {"{0", 1, "Failed to format \"{0}\", '}' not found after {1}", 1},
      {"{}", 1, "Failed to format \"{0}\", argument index not found at {1}", 1},
      {"{a}", 1, "Failed to format \"{0}\", digit expected at {1}", 1},
      {"{1}", 1, "Failed to format \"{0}\", invalid argument index at {1}", 1},
      {"ab{x}", 1, "Failed to format \"{0}\", digit expected at {1}", 3},
      {"{5}", 0, "Failed to format \"{0}\", invalid argument index at {1}", 1},
  };
  for (const ErrorCase& c : cases) {
    // The pattern without arguments needs its own constructor call, so that the index check also
    // meets an empty argument list.
    const Format f = c.argumentCount == 0 ? Format(c.pattern) : Format(c.pattern, "x");
    try {
      f.format();
      ADD_FAILURE() << c.pattern << ": no exception";
    } catch (const lang::FormatException& e) {
      EXPECT_EQ(String(c.message), e.getMessage().pattern()) << c.pattern;
      EXPECT_EQ(String(c.pattern), e.getMessage().argument(0).stringValue()) << c.pattern;
      EXPECT_EQ(c.position, e.getMessage().argument(1).doubleValue()) << c.pattern;
    }
  }
}

TEST(FormatTest, ErrorMessageTextIsWellFormed) {
  try {
    Format("{0", "x").format();
    FAIL() << "no exception";
  } catch (const lang::FormatException& e) {
    // The inserted "{0" is copied as plain text and not searched for placeholders again; otherwise
    // the message would itself be malformed.
    EXPECT_EQ(String("Failed to format \"{0\", '}' not found after 1"), e.getMessage().format());
  }
}

TEST(FormatTest, BoundedBufferKeepsCountingAndChecking) {
  char buf[8] = "#######";
  // The count includes the terminator: six characters and one make 7. Of these, a size of 4 keeps
  // three characters and the terminator.
  EXPECT_EQ(7, Format("abcdef").format(buf, 4));
  EXPECT_STREQ("abc", buf);

  char untouched[4] = "###";
  // With no room at all not even a terminator is written, and the result is 1 rather than the full
  // count.
  EXPECT_EQ(1, Format("abcdef").format(untouched, 0));
  EXPECT_EQ(1, Format("{").format(untouched, -1));
  EXPECT_STREQ("###", untouched);

  // The cut may fall inside an argument: "abxyzw" needs 7 bytes, and "abx" is what fits. The next
  // case counts 3 + 3 + 4 characters and the terminator, 11.
  EXPECT_EQ(7, Format("ab{0}", "xyzw").format(buf, 4));
  EXPECT_STREQ("abx", buf);
  EXPECT_EQ(11, Format("abc{0}{1}", "xyz", 0.25).format(buf, 3));
  EXPECT_STREQ("ab", buf);
  EXPECT_EQ(4, Format("abc").format(buf, 4));
  EXPECT_STREQ("abc", buf);

  // The fault lies far beyond the two bytes that fit, so parsing must go on after the buffer is
  // full.
  EXPECT_THROW(Format("abcdef{x}").format(buf, 2), lang::FormatException);
}

TEST(FormatTest, LongTextsComeOutWhole) {
  const std::string sixHundred(600, 'a');
  EXPECT_EQ(String(sixHundred.c_str()), Format(sixHundred.c_str()).format());
  EXPECT_EQ(String(("<" + sixHundred + ">").c_str()), Format("<{0}>", sixHundred.c_str()).format());
  // With its terminator this text takes exactly 512 bytes, the edge case for a buffer of that
  // size.
  const std::string exactly511(511, 'b');
  EXPECT_EQ(511, Format(exactly511.c_str()).format().length());
}

std::string printed(const char* fmt, double v) {
  // The longest text asked for is -1.7e308 with its sign and 309 digits, which fits well within
  // 512 bytes.
  char text[512];
  snprintf(text, sizeof(text), fmt, v);
  return text;
}

TEST(FormatTest, LargeFixedPointNumbersAreNotCut) {
  const String big = Format("{0,#}", 1e300).format();
  EXPECT_EQ(301, big.length());
  EXPECT_EQ(printed("%.0f", 1e300), big.c_str());
  EXPECT_EQ(printed("%.0f", -1.7e308), Format("{0,#}", -1.7e308).format().c_str());
  EXPECT_EQ(printed("%040.0f", 5),
            Format("{0,0000000000000000000000000000000000000000}", 5).format().c_str());
  EXPECT_EQ(printed("%.40f", 1.0 / 3),
            Format("{0,.0000000000000000000000000000000000000000}", 1.0 / 3).format().c_str());

  char buf[10];
  // The count is 301 digits and the terminator, though only nine digits fit in the ten bytes.
  EXPECT_EQ(302, Format("{0,#}", 1e300).format(buf, sizeof(buf)));
  EXPECT_EQ(std::string(printed("%.0f", 1e300), 0, 9), buf);
}

TEST(FormatTest, IntegerConversionsSaturate) {
  // Values outside the int range are clamped to its nearest end and NaN becomes 0. The hex forms
  // show the clamped bits, so -1e20 prints 80000000. The last value is cut to the largest int.
  const struct {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"{0,d}", 1e20, "2147483647"},
      {"{0,d}", -1e20, "-2147483648"},
      {"{0,d}", NAN, "0"},
      {"{0,d}", HUGE_VAL, "2147483647"},
      {"{0,i}", -HUGE_VAL, "-2147483648"},
      {"{0,x}", 1e20, "7fffffff"},
      {"{0,X}", -1e20, "80000000"},
      {"{0,x}", NAN, "0"},
      {"{0,d}", 2147483647.9, "2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(String(c.expected), Format(c.pattern, c.value).format()) << c.value;
}

TEST(FormattableTest, TypesAndDirectFormatting) {
  EXPECT_EQ(Formattable::TYPE_NONE, Formattable().type());
  EXPECT_EQ(Formattable::TYPE_NUMBER, Formattable(3).type());
  // A literal 0 can also convert to a null pointer, so this pins that it is taken as a number.
  EXPECT_EQ(Formattable::TYPE_NUMBER, Formattable(0).type());
  EXPECT_EQ(Formattable::TYPE_STRING, Formattable(String("t")).type());

  char buf[8] = "#######";
  // Unlike Format, this count leaves the terminator out. An empty value gives 0 and does not touch
  // the buffer, not even to end it.
  EXPECT_EQ(0, Formattable().format(buf, sizeof(buf), "{0}", 2));
  EXPECT_STREQ("#######", buf);
  EXPECT_EQ(5, Formattable("hello").format(buf, 3, "{0}", 2));
  EXPECT_STREQ("he", buf);
  EXPECT_EQ(4, Formattable(3.25).format(buf, sizeof(buf), "{0}", 2));
  EXPECT_STREQ("3.25", buf);
  // The last argument is the place in the pattern where the number format starts, here the '#'.
  // The missing brace does no harm, as the format also ends with the pattern, and a start of 99
  // acts as no format.
  EXPECT_EQ(4, Formattable(3.25).format(buf, sizeof(buf), "{0,#.00", 3));
  EXPECT_STREQ("3.25", buf);
  EXPECT_EQ(4, Formattable(3.25).format(buf, sizeof(buf), "{0}", 99));
}

}  // namespace
