/*
 * Byte sequences written as hex text are run through UTFConverter one character at a time, then
 * through the String operations that convert whole texts. The converter tests are tables of cases
 * that fix the result, the byte count and the code point, including malformed input that is
 * accepted. The String tests then show what becomes of characters the converter refuses: they are
 * dropped and the rest of the text goes on. String lengths and offsets here count UTF-8 bytes, not
 * characters.
 */
#include <lang/String.h>
#include <lang/UTFConverter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using lang::String;
using lang::UTFConverter;

namespace {

typedef std::vector<unsigned char> Bytes;

// "C3 A9" -> {0xC3, 0xA9}
Bytes hex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    char* end = nullptr;
    out.push_back(static_cast<unsigned char>(std::strtoul(p, &end, 16)));
    p = end;
    while (*p == ' ') ++p;
  }
  return out;
}

std::string toHex(const Bytes& bytes) {
  std::string out;
  // Room for a space, two digits and the closing zero.
  char digits[4];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, out.empty() ? "%02X" : " %02X", b);
    out += digits;
  }
  return out;
}

// Takes a plain int so that tests can also build converters for values outside the named
// encodings.
UTFConverter converter(int type) {
  return UTFConverter(static_cast<UTFConverter::EncodingType>(type));
}

String fromBytes(const char* hexBytes, UTFConverter::EncodingType type) {
  const Bytes bytes = hex(hexBytes);
  return String(bytes.data(), static_cast<int>(bytes.size()), UTFConverter(type));
}

// One decoding step. The byte count is checked on failure too, while the code is compared only if
// decoding succeeds.
struct DecodeCase {
  UTFConverter::EncodingType type;
  const char* input;
  bool ok;
  int bytes;
  int code;
};

TEST(UTFConverterTest, Decode) {
  // On failure the byte count tells how much input to pass over: 1 for a bad or cut-short UTF-8
  // sequence, 2 for a high surrogate without its partner, 0 when not even one unit is there.
  // Unchecked continuations follow from the bit arithmetic: C3 41 gives (3 << 6) | (0x41 & 0x3F) =
  // 0xC1. For the surrogate pair D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const DecodeCase cases[] = {
      {UTFConverter::UTF8, "41", true, 1, 0x41},
      {UTFConverter::UTF8, "C3 A9", true, 2, 0xE9},
      {UTFConverter::UTF8, "E2 82 AC", true, 3, 0x20AC},
      {UTFConverter::UTF8, "F0 9F 98 80", true, 4, 0x1F600},
      {UTFConverter::UTF8, "C3 41", true, 2, 0xC1},         // continuation not checked
      {UTFConverter::UTF8, "C0 80", true, 2, 0},            // overlong form accepted
      {UTFConverter::UTF8, "ED A0 80", true, 3, 0xD800},    // surrogate value accepted
      {UTFConverter::UTF8, "80", false, 1, 0},              // stray continuation byte
      {UTFConverter::UTF8, "F8 88 80 80 80", false, 1, 0},  // five-byte lead
      {UTFConverter::UTF8, "FF", false, 1, 0},
      {UTFConverter::UTF8, "E2 82", false, 1, 0},  // cut short
      {UTFConverter::UTF8, "", false, 0, 0},
      {UTFConverter::UTF16_LE, "3D D8 00 DE", true, 4, 0x1F600},
      {UTFConverter::UTF16_LE, "41 00", true, 2, 0x41},
      {UTFConverter::UTF16_LE, "00 DC", true, 2, 0xDC00},  // lone low surrogate
      {UTFConverter::UTF16_LE, "3D D8", false, 2, 0},      // high surrogate without partner
      {UTFConverter::UTF16_LE, "41", false, 0, 0},
      {UTFConverter::UTF16_BE, "D8 3D DE 00", true, 4, 0x1F600},
      {UTFConverter::UTF16_BE, "00 41", true, 2, 0x41},
      {UTFConverter::UTF16, "3D D8 00 DE", true, 4, 0x1F600},  // platform order: low byte first
      {UTFConverter::UTF32_LE, "00 F6 01 00", true, 4, 0x1F600},
      {UTFConverter::UTF32_BE, "00 01 F6 00", true, 4, 0x1F600},
      {UTFConverter::UTF32, "00 F6 01 00", true, 4, 0x1F600},
      {UTFConverter::UTF32_LE, "01 02 03", false, 0, 0},
      {UTFConverter::ASCII, "E9", true, 1, 0xE9},
      {UTFConverter::ASCII, "", false, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ": " << c.input);
    const Bytes in = hex(c.input);
    // -7 is no count or code in the table, so an output left unset is noticed.
    int bytes = -7;
    int code = -7;
    EXPECT_EQ(c.ok, converter(c.type).decode(in.data(), in.data() + in.size(), &bytes, &code));
    EXPECT_EQ(c.bytes, bytes);
    if (c.ok) {
      EXPECT_EQ(c.code, code);
    }
  }
}

// One encoding step into a buffer of which only the first room bytes are offered.
struct EncodeCase {
  UTFConverter::EncodingType type;
  int code;
  int room;
  const char* output;  // null: refused
};

TEST(UTFConverterTest, Encode) {
  // The UTF-8 limit is the 21 bits that four bytes can carry, so 0x1FFFFF still passes and
  // 0x200000 is refused. A character that does not fit as a whole is refused too, as 0x1F600 in
  // UTF-16 with 3 bytes of room.
  const EncodeCase cases[] = {
      {UTFConverter::UTF8, 0x41, 8, "41"},
      {UTFConverter::UTF8, 0xE9, 8, "C3 A9"},
      {UTFConverter::UTF8, 0x20AC, 8, "E2 82 AC"},
      {UTFConverter::UTF8, 0x1F600, 8, "F0 9F 98 80"},
      {UTFConverter::UTF8, 0x1FFFFF, 8, "F7 BF BF BF"},
      {UTFConverter::UTF8, 0xD800, 8, "ED A0 80"},
      {UTFConverter::UTF8, 0x200000, 8, nullptr},
      {UTFConverter::UTF8, -1, 8, nullptr},  // 0xFFFFFFFF, far beyond UTF-8
      {UTFConverter::UTF8, 0xE9, 1, nullptr},
      {UTFConverter::ASCII, 0x7F, 8, "7F"},
      {UTFConverter::ASCII, 0xE9, 8, nullptr},
      {UTFConverter::ASCII, 0x41, 0, nullptr},
      {UTFConverter::UTF16_BE, 0x1F600, 8, "D8 3D DE 00"},
      {UTFConverter::UTF16_LE, 0x1F600, 8, "3D D8 00 DE"},
      {UTFConverter::UTF16_LE, 0x41, 8, "41 00"},
      {UTFConverter::UTF16, 0xE9, 8, "E9 00"},
      {UTFConverter::UTF16_LE, 0x1F600, 3, nullptr},
      {UTFConverter::UTF16_LE, 0x41, 1, nullptr},
      {UTFConverter::UTF32_BE, 0x1F600, 8, "00 01 F6 00"},
      {UTFConverter::UTF32_LE, 0x1F600, 8, "00 F6 01 00"},
      {UTFConverter::UTF32, 0x41, 8, "41 00 00 00"},
      {UTFConverter::UTF32_LE, 0x41, 3, nullptr},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", code " << std::hex << c.code);
    // Eight bytes exceed the longest output of four, so the check one past the expected bytes
    // stays inside the vector.
    Bytes out(8, 0xEE);
    int bytes = -7;
    const bool ok = converter(c.type).encode(out.data(), out.data() + c.room, &bytes, c.code);
    EXPECT_EQ(c.output != nullptr, ok);
    // A refused character expects an empty sequence, which makes the reported count 0 and puts the
    // last check on the very first byte.
    const Bytes expected = hex(c.output ? c.output : "");
    EXPECT_EQ(static_cast<int>(expected.size()), bytes);
    EXPECT_EQ(toHex(expected), toHex(Bytes(out.begin(), out.begin() + expected.size())));
    EXPECT_EQ(0xEE, out[expected.size()]);  // nothing beyond the character, nothing at all on failure
  }
}

TEST(UTFConverterTest, RoundTripsEveryEncodingBoundary) {
  // These codes sit on both sides of each change in length: UTF-8 grows at 0x80, 0x800 and
  // 0x10000, and UTF-16 needs a pair from 0x10000 up to 0x10FFFF, the last code a pair can
  // express.
  const int codes[] = {0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF};
  const UTFConverter::EncodingType types[] = {UTFConverter::UTF8, UTFConverter::UTF16_BE,
                                              UTFConverter::UTF16_LE, UTFConverter::UTF32_BE,
                                              UTFConverter::UTF32_LE};
  for (UTFConverter::EncodingType type : types) {
    const UTFConverter conv(type);
    for (int code : codes) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", code " << std::hex << code);
      unsigned char buffer[8];
      int written = 0;
      ASSERT_TRUE(conv.encode(buffer, buffer + sizeof buffer, &written, code));
      int read = 0;
      int decoded = -1;
      // The input ends where the encoder stopped, so decoding must manage with exactly the bytes
      // written.
      ASSERT_TRUE(conv.decode(buffer, buffer + written, &read, &decoded));
      EXPECT_EQ(written, read);
      EXPECT_EQ(code, decoded);
    }
  }
}

// An unknown type leaves even the byte count alone, whereas a known encoding sets it when it
// refuses. Callers must look at the result before they use the count.
TEST(UTFConverterTest, UnknownTypeFailsWithoutWriting) {
  for (int type : {0, 9}) {
    const UTFConverter conv = converter(type);
    unsigned char buffer[4] = {0x41, 0x42, 0x43, 0x44};
    int bytes = -7;
    int code = -7;
    EXPECT_FALSE(conv.decode(buffer, buffer + 4, &bytes, &code));
    EXPECT_FALSE(conv.encode(buffer, buffer + 4, &bytes, 0x41));
    EXPECT_EQ(-7, bytes);
    EXPECT_EQ(-7, code);
    EXPECT_EQ(0x41, buffer[0]);
  }
}

// Input bytes and the UTF-8 text that the String built from them must hold.
struct ConstructCase {
  UTFConverter::EncodingType type;
  const char* input;
  const char* utf8;
};

TEST(StringEncodingTest, ConstructFromEncodedBytes) {
  const ConstructCase cases[] = {
      {UTFConverter::UTF16, "48 00 69 00", "Hi"},
      {UTFConverter::UTF16, "48 00 69", "H"},  // the lone last byte is dropped
      {UTFConverter::UTF8, "41 FF 42", "AB"},  // undecodable bytes vanish
      {UTFConverter::UTF8, "E2 82", ""},
      {UTFConverter::UTF16_BE, "D8 3D DE 00 00 41",
       "\xF0\x9F\x98\x80"
       "A"},
      {UTFConverter::ASCII, "63 61 66 E9", "caf\xC3\xA9"},
      {UTFConverter::UTF32_LE, "00 00 20 00 41 00 00 00", "A"},  // 0x200000 has no UTF-8 form
      {UTFConverter::UTF32_BE, "FF FF FF FF 00 00 00 42", "B"},
      {UTFConverter::UTF8, "", ""},
  };
  for (const ConstructCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ": " << c.input);
    const String s = fromBytes(c.input, c.type);
    EXPECT_STREQ(c.utf8, s.c_str());
    // The length is checked apart from the text, because c_str() alone would not show extra bytes
    // after a zero.
    EXPECT_EQ(static_cast<int>(std::strlen(c.utf8)), s.length());
  }
  // A negative length counts as no input.
  EXPECT_EQ(0, String("abc", -1, UTFConverter(UTFConverter::UTF8)).length());
}

TEST(StringEncodingTest, LongTextGrowsToTheExactLength) {
  std::string utf16;
  // The explicit length 2 keeps the zero byte, at which a plain literal would end.
  for (int i = 0; i < 40; ++i) utf16 += std::string("\xE9\x00", 2);  // 40 x U+00E9
  const String s(utf16.data(), static_cast<int>(utf16.size()), UTFConverter(UTFConverter::UTF16_LE));
  // Each two-byte unit becomes the two bytes C3 A9, so 40 characters give 80 bytes, with the
  // closing zero at index 80.
  EXPECT_EQ(80, s.length());
  EXPECT_EQ(0, s.c_str()[80]);
  EXPECT_EQ(String("\xC3\xA9\xC3\xA9"), s.substring(0, 4));
}

TEST(StringEncodingTest, GetBytesCutsOutputButReportsFullLength) {
  UTFConverter utf8(UTFConverter::UTF8);
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  // The result is the size the whole text needs, 5, though only 2 bytes are stored. The x after
  // them shows that no closing zero is added.
  EXPECT_EQ(5, String("Hello").getBytes(buffer, 2, utf8));
  EXPECT_EQ("Hexxxxxx", std::string(buffer, 8));
  EXPECT_EQ(0, String().getBytes(buffer, 8, utf8));

  UTFConverter ascii(UTFConverter::ASCII);
  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  EXPECT_EQ(2, String("a\xC3\xA9"
                      "b")
                   .getBytes(buffer, 8, ascii));  // refused characters are dropped
  EXPECT_EQ("ab", std::string(buffer, 2));
  EXPECT_EQ(2, String("A\xFF"
                      "B")
                   .getBytes(buffer, 8, ascii));  // undecodable bytes are skipped
  EXPECT_EQ("AB", std::string(buffer, 2));

  UTFConverter utf32(UTFConverter::UTF32_BE);
  EXPECT_EQ(4, String("\xF0\x9F\x98\x80").getBytes(buffer, 3, utf32));  // a character may be cut
  EXPECT_EQ(toHex(hex("00 01 F6")), toHex(Bytes(buffer, buffer + 3)));
}

// The size counts 16-bit units including the closing zero, so 3 leaves room for two characters.
// Unlike getBytes, the result is the number of units stored, not the number the full text needs.
TEST(StringEncodingTest, GetUTF16TerminatesWithinTheBuffer) {
  short units[10];
  std::fill(units, units + 10, short(-1));
  EXPECT_EQ(2, String("Hello").getUTF16(units, 3));
  EXPECT_EQ('H', units[0]);
  EXPECT_EQ('e', units[1]);
  EXPECT_EQ(0, units[2]);
  EXPECT_EQ(-1, units[3]);

  EXPECT_EQ(5, String("Hello").getUTF16(units, 10));
  EXPECT_EQ('o', units[4]);
  EXPECT_EQ(0, units[5]);

  EXPECT_EQ(0, String("Hello").getUTF16(units, 1));
  EXPECT_EQ(0, units[0]);

  units[0] = -1;
  EXPECT_EQ(0, String("Hello").getUTF16(units, 0));  // no room for the zero: nothing is written
  EXPECT_EQ(-1, units[0]);
}

TEST(StringEncodingTest, UTF16RoundTrip) {
  const String text(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x98\x80 \xE2\x82\xAC");
  short units[32];
  // Six units come before the emoji, which puts its surrogates at 6 and 7; a space and the euro
  // sign bring the total to 10.
  const int count = text.getUTF16(units, 32);
  EXPECT_EQ(10, count);  // the emoji takes two units
  EXPECT_EQ(static_cast<short>(0xD83D), units[6]);
  EXPECT_EQ(static_cast<short>(0xDE00), units[7]);
  // fromUTF16 gets no length and depends on the zero that getUTF16 placed after the last unit.
  EXPECT_EQ(text, String::fromUTF16(units));

  const short empty[] = {0};
  EXPECT_EQ(String(), String::fromUTF16(empty));
}

}  // namespace
