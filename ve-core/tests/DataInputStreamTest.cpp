/*
 * Typed values are read through DataInputStream from byte strings held in memory, and both the
 * values and the position afterwards are checked. Each test builds a Reader, which joins a
 * ByteArrayInputStream and the DataInputStream over it, so that the amount consumed can be seen
 * from the inner stream. Failed reads are judged by the exact exception text, which contains the
 * stream's name, and by how many bytes they used up.
 */
#include <gtest/gtest.h>
#include <io/ByteArrayInputStream.h>
#include <io/DataInputStream.h>
#include <io/IOException.h>

#include <string>

#include "IoTestSupport.h"

using iotest::messageOf;

namespace {

// A typed reader over its own memory stream of the given bytes.
class Reader {
 public:
  explicit Reader(const std::string& bytes)
      : m_bytes(bytes.data(), static_cast<int>(bytes.size())), in(&m_bytes) {}
  // The name replaces the default "ByteArrayInputStream" in error messages.
  Reader(const std::string& bytes, const char* name) : Reader(bytes) { m_bytes.setName(name); }

  int left() const { return m_bytes.available(); }

 private:
  // Must stay declared before in: members are built in this order and destroyed in reverse, so the
  // stream outlives the reader that points to it.
  io::ByteArrayInputStream m_bytes;

 public:
  io::DataInputStream in;
};

// Takes ints so that values above 0x7F can be written without a narrowing error, and appends one
// char at a time so that zeros are kept.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace

TEST(DataInputStreamTest, ReadsBigEndianValues) {
  Reader r(bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x01, 0x00, 0x3F, 0x80, 0x00, 0x00,
                  0x3F, 0xF0, 0,    0,    0,    0,    0,    0,    0x00, 0x80, 0x00, 0x00, 0x00}));
  // The same byte 0xFF reads as 255 through readByte and as -1 through readChar.
  EXPECT_EQ(-2, r.in.readShort());
  EXPECT_EQ(255, r.in.readByte());
  EXPECT_EQ(-1, r.in.readChar());
  // The byte is 0x02: a value other than 1 also counts as true.
  EXPECT_TRUE(r.in.readBoolean());
  EXPECT_EQ(256, r.in.readInt());
  EXPECT_EQ(1.0f, r.in.readFloat());
  EXPECT_EQ(1.0, r.in.readDouble());
  EXPECT_FALSE(r.in.readBoolean());
  EXPECT_EQ(static_cast<int>(0x80000000u), r.in.readInt());
  EXPECT_EQ(26, r.in.position());
}

TEST(DataInputStreamTest, ShortReadsThrowAndConsumeWhatArrived) {
  struct Case {
    const char* what;
    void (*read)(io::DataInputStream&);
  } cases[] = {
      {"readInt", [](io::DataInputStream& in) { in.readInt(); }},
      {"readShort", [](io::DataInputStream& in) { in.readShort(); }},
      {"readDouble", [](io::DataInputStream& in) { in.readDouble(); }},
      {"readUTF", [](io::DataInputStream& in) { in.readUTF(); }},
  };
  for (const Case& c : cases) {
    // One byte is too few for each of these reads, and readUTF already fails in its two-byte
    // length.
    Reader r(bytes({0x00}));
    EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.",
              messageOf<io::IOException>([&] { c.read(r.in); }))
        << c.what;
    EXPECT_EQ(0, r.left()) << c.what;
  }

  Reader twoLeft(bytes({0x01, 0x02}), "sheet.dat");
  EXPECT_EQ("Unexpected end of file in sheet.dat.",
            messageOf<io::IOException>([&] { twoLeft.in.readInt(); }));
  // The two bytes that did arrive are gone after the failure; a caller that wants to retry must
  // seek back.
  EXPECT_EQ(0, twoLeft.left());
  EXPECT_EQ(2, twoLeft.in.position());
}

TEST(DataInputStreamTest, ReadUTFDecodesLengthPrefixedText) {
  Reader r(bytes({0x00, 0x00, 0x00, 0x05, 'h', 0xC3, 0xA9, 'l', 'o', 0x00, 0x02, 'o', 'k'}));
  EXPECT_EQ("", r.in.readUTF());
  // The empty text used only its two length bytes of the 13. The next length, 5, counts bytes: the
  // four characters include a two-byte one.
  EXPECT_EQ(11, r.left());
  EXPECT_EQ("h\xC3\xA9lo", r.in.readUTF());
  EXPECT_EQ("ok", r.in.readUTF());
}

TEST(DataInputStreamTest, ReadUTFRefusesBadLengths) {
  // As signed 16-bit numbers these lengths are -32768 and -1, and they are refused before the text
  // is read.
  for (const std::string& prefix : {bytes({0x80, 0x00}), bytes({0xFF, 0xFF})}) {
    Reader r(prefix + "abc", "font.dat");
    EXPECT_EQ("Invalid UTF-8 data in font.dat.", messageOf<io::IOException>([&] { r.in.readUTF(); }));
    char buf[8];
    // The failed call has used up the length, so the second overload needs a return to the start
    // to meet it again.
    r.in.seek(0, io::InputStream::SEEKMODE_BEGIN);
    EXPECT_EQ("Invalid UTF-8 data in font.dat.", messageOf<io::IOException>([&] { r.in.readUTF(buf, 8); }));
  }

  Reader cut(bytes({0x00, 0x05, 'a', 'b', 'c'}));
  EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.",
            messageOf<io::IOException>([&] { cut.in.readUTF(); }));
  EXPECT_EQ(0, cut.left());
}

TEST(DataInputStreamTest, ReadUTFIntoBufferNeedsRoomForTheZero) {
  char buf[5];
  Reader tooLong(bytes({0x00, 0x05, 'a', 'b', 'c', 'd', 'e'}), "text.dat");
  EXPECT_EQ("Too small buffer (5) for UTF-8 data in text.dat.",
            messageOf<io::IOException>([&] { tooLong.in.readUTF(buf, 5); }));
  // Only the length was consumed; the five text bytes are still unread because the size check
  // comes first.
  EXPECT_EQ(5, tooLong.left());

  Reader fits(bytes({0x00, 0x04, 'a', 'b', 'c', 'd'}));
  fits.in.readUTF(buf, 5);
  EXPECT_STREQ("abcd", buf);
}

TEST(DataInputStreamTest, ReadCharsGathersChunksAsZeroTerminatedText) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  Reader all(text);
  EXPECT_EQ(text, all.in.readChars(300).c_str());
  EXPECT_EQ("", all.in.readChars(0));

  // A zero ends its chunk's text; the next chunk of 249 starts afresh.
  std::string withZero = text;
  withZero[10] = 0;
  Reader zero(withZero);
  // The first chunk covers bytes 0 to 248 but adds only the 10 before the zero. The second adds
  // the 51 from 249 on, so 61 characters result although all 300 bytes are consumed.
  EXPECT_EQ(withZero.substr(0, 10) + withZero.substr(249), zero.in.readChars(300).c_str());
  EXPECT_EQ(0, zero.left());
}

TEST(DataInputStreamTest, StreamOperationsAreTheWrappedStreams) {
  Reader r("0123456789", "wrapped");
  EXPECT_EQ("wrapped", r.in.toString());
  EXPECT_EQ(3, r.in.skip(3));
  EXPECT_TRUE(r.in.seek(-2, io::InputStream::SEEKMODE_END));
  // Two back from the end of ten bytes is position 8, so '8' comes next.
  EXPECT_EQ(2, r.in.available());
  io::DataInput& typed = r.in;
  char two[2];
  EXPECT_EQ(2, typed.read(two, 2));
  EXPECT_EQ('8', two[0]);
}
