/*
 * Checks the in-memory streams, the skip that InputStream supplies to its subclasses, and the
 * position count kept by FilterInputStream. The rule running through the tests is that the end of
 * the data shows as a short or zero count, and that odd arguments give zero or false without
 * moving the position. Most cases start from a fresh ten-byte stream, in which the digit read
 * tells the position it came from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>
#include <io/FilterInputStream.h>

#include <climits>
#include <cstring>
#include <vector>

using io::ByteArrayInputStream;
using io::InputStream;

namespace {

// The array also holds a terminating zero, so a length of 10 is passed along with it to keep that
// byte out of the stream.
const char kTen[] = "0123456789";

ByteArrayInputStream tenBytes() {
  return ByteArrayInputStream(kTen, 10);
}

// Serves a fixed number of bytes and records every size asked of read, to watch the base skip.
class CountingStream : public InputStream {
 public:
  explicit CountingStream(int length) : m_left(length) {}
  // The buffer is left unwritten; callers here look at counts alone.
  int read(void*, int size) override {
    requests.push_back(size);
    int count = size < m_left ? size : m_left;
    m_left -= count;
    return count;
  }
  // Refusing seeks leaves reading as the way to move forward.
  bool seek(int, SeekMode) override { return false; }
  int available() const override { return m_left; }
  lang::String toString() const override { return "counting"; }

  std::vector<int> requests;

 private:
  int m_left;
};

}  // namespace

TEST(ByteArrayInputStreamTest, ReadsReportTheEndByShortCounts) {
  ByteArrayInputStream in = tenBytes();
  char buf[100];
  EXPECT_EQ(4, in.read(buf, 4));
  EXPECT_EQ(0, std::memcmp(buf, "0123", 4));
  EXPECT_EQ(6, in.available());
  // Asking for more than is left returns the 6 remaining bytes; the end is then told by a count of
  // 0.
  EXPECT_EQ(6, in.read(buf, 100));
  EXPECT_EQ(0, std::memcmp(buf, "456789", 6));
  EXPECT_EQ(0, in.read(buf, 100));
  EXPECT_EQ(0, in.available());
}

TEST(ByteArrayInputStreamTest, SkipStopsAtTheEnd) {
  ByteArrayInputStream in = tenBytes();
  in.skip(4);
  EXPECT_EQ(6, in.skip(100));
  EXPECT_EQ(0, in.available());
}

TEST(ByteArrayInputStreamTest, SeekModesPlaceThePosition) {
  ByteArrayInputStream in = tenBytes();
  // Four before the end is position 6; three further on is 9, leaving a single byte.
  EXPECT_TRUE(in.seek(-4, InputStream::SEEKMODE_END));
  EXPECT_EQ(4, in.available());
  EXPECT_TRUE(in.seek(3, InputStream::SEEKMODE_CURRENT));
  EXPECT_EQ(1, in.available());
  EXPECT_TRUE(in.seek(2, InputStream::SEEKMODE_BEGIN));
  char c;
  EXPECT_EQ(1, in.read(&c, 1));
  EXPECT_EQ('2', c);
  // After reading '2' the position is 3. The mode value 5 is accepted and must leave it there:
  // taken as a seek from the beginning it would leave 10 bytes, from the end none.
  EXPECT_TRUE(in.seek(0, static_cast<InputStream::SeekMode>(5)));
  EXPECT_EQ(7, in.available());
}

// Past the end or before the start nothing may be read and no count may be negative: callers
// pass counts on as sizes.
TEST(ByteArrayInputStreamTest, PositionsOutsideTheDataNeverReadOrGoNegative) {
  ByteArrayInputStream in = tenBytes();
  char buf[8] = {};
  // Seeking past the end is allowed and puts the position at 15, where length minus position would
  // be -5 unless held at zero.
  EXPECT_TRUE(in.seek(5, InputStream::SEEKMODE_END));
  EXPECT_EQ(0, in.available());
  EXPECT_EQ(0, in.read(buf, 8));
  EXPECT_EQ(0, in.skip(8));
  EXPECT_EQ(0, in.read(buf, 8));

  in.seek(0, InputStream::SEEKMODE_BEGIN);
  EXPECT_FALSE(in.seek(-1, InputStream::SEEKMODE_BEGIN));
  // Eleven back from the end of ten bytes is position -1.
  EXPECT_FALSE(in.seek(-11, InputStream::SEEKMODE_END));
  EXPECT_FALSE(in.seek(-1, InputStream::SEEKMODE_CURRENT));
  // 10 + INT_MAX overflows an int, so the sum has to be caught rather than wrap to a negative
  // position.
  EXPECT_FALSE(in.seek(INT_MAX, InputStream::SEEKMODE_END));
  EXPECT_EQ(10, in.available());

  // A negative count must not rewind the stream, nor reach a memory copy as a huge size.
  EXPECT_EQ(0, in.skip(-5));
  EXPECT_EQ(0, in.read(buf, -5));
  EXPECT_EQ(10, in.available());
  EXPECT_EQ(1, in.read(buf, 1));
  EXPECT_EQ('0', buf[0]);
}

TEST(ByteArrayInputStreamTest, ResetKeepsTheNameAndStartsOver) {
  ByteArrayInputStream in = tenBytes();
  in.setName("entry.lua");
  char buf[4];
  in.read(buf, 4);
  // A null source gives 8 zero bytes to be filled in through data(), and the position returns to
  // 0.
  in.reset(nullptr, 8);
  EXPECT_EQ(8, in.available());
  EXPECT_EQ("entry.lua", in.toString());
  EXPECT_EQ(4, in.read(buf, 4));
  EXPECT_EQ(0, std::memcmp(buf, "\0\0\0\0", 4));

  // Four bytes have been read, so index 4 is the next one; the write shows that data() gives
  // access to the stream's own storage.
  in.data()[4] = 'x';
  EXPECT_EQ(4, in.read(buf, 4));
  EXPECT_EQ('x', buf[0]);
}

TEST(ByteArrayStreamTest, UnnamedStreamsCallThemselvesByteArrayInputStream) {
  EXPECT_EQ("ByteArrayInputStream", ByteArrayInputStream().toString());
  EXPECT_EQ("ByteArrayInputStream", io::ByteArrayOutputStream(0).toString());
}

TEST(InputStreamTest, BaseSkipReadsThroughChunksOf256) {
  CountingStream in(300);
  EXPECT_EQ(300, in.skip(600));
  // The second request gets just 44 bytes, yet a third follows: a short read doesn't end the skip,
  // a read of 0 does.
  EXPECT_THAT(in.requests, ::testing::ElementsAre(256, 256, 256));
  EXPECT_EQ(0, in.skip(0));
  EXPECT_EQ(0, in.skip(-3));
}

TEST(FilterInputStreamTest, CountsThePositionOfTheWrappedStream) {
  ByteArrayInputStream in = tenBytes();
  in.setName("wrapped");
  io::FilterInputStream filter(&in);
  char buf[4];
  EXPECT_EQ(4, filter.read(buf, 4));
  // A relative seek adds to the count: 4 + 2 = 6.
  EXPECT_TRUE(filter.seek(2, InputStream::SEEKMODE_CURRENT));
  EXPECT_EQ(6, filter.position());
  EXPECT_TRUE(filter.seek(0, InputStream::SEEKMODE_END));
  EXPECT_EQ(6, filter.position());
  EXPECT_TRUE(filter.seek(1, InputStream::SEEKMODE_BEGIN));
  EXPECT_EQ(1, filter.position());
  EXPECT_EQ(3, filter.skip(3));
  EXPECT_EQ(4, filter.position());
  EXPECT_FALSE(filter.seek(-1, InputStream::SEEKMODE_BEGIN));
  // A seek that the wrapped stream refuses must leave the count alone, or it would drift from the
  // real position.
  EXPECT_EQ(4, filter.position());
  EXPECT_EQ(6, filter.available());
  EXPECT_EQ("wrapped", filter.toString());
}

TEST(ByteArrayOutputStreamTest, AppendsInOrderAndGrowsGeometrically) {
  io::ByteArrayOutputStream out(0);
  EXPECT_EQ(0, out.toByteArray().capacity());
  char block[30];
  for (int i = 0; i < 30; ++i) block[i] = static_cast<char>('a' + i % 26);
  out.write(kTen, 10);
  // The first write allocates at least 32 bytes. The 40 bytes needed next don't fit, so the
  // capacity doubles to 64, and the empty write changes nothing.
  EXPECT_EQ(32, out.toByteArray().capacity());
  out.write(block, 30);
  out.write(block, 0);
  EXPECT_EQ(64, out.toByteArray().capacity());
  ASSERT_EQ(40, out.toByteArray().size());
  EXPECT_EQ(0, std::memcmp(out.toByteArray().data(), kTen, 10));
  EXPECT_EQ(0, std::memcmp(out.toByteArray().data() + 10, block, 30));
}

TEST(ByteArrayOutputStreamTest, ReservesTheGivenCapacity) {
  // A small request is raised to the minimum of 32; a larger one is taken as it is.
  EXPECT_EQ(32, io::ByteArrayOutputStream(5).toByteArray().capacity());
  EXPECT_EQ(100, io::ByteArrayOutputStream(100).toByteArray().capacity());
}
