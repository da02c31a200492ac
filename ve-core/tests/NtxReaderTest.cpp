/*
 * Builds NTX files in memory and checks what ImageReader makes of them. A test sets the fields of
 * an Ntx, whose file() lays out the header and the body, packing the body through huffmanPack when
 * the flag asks for it; the bytes then go through a stream into the reader. Good files are
 * compared pixel by pixel, some also by the sizes of the reads, while bad ones go to headerError,
 * which yields the message text.
 */
#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using gr::SurfaceFormat;
using img::ImageReader;
using imgtest::Bytes;
using imgtest::headerError;
using imgtest::readBytes;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;

namespace {

// The bit of the header's flags that makes file() pack the body.
const unsigned PACKED = 0x0002;

// Packs 16-bit words with a complete canonical code of one length: the distinct words, padded with
// unused symbols to a power of two, each coded by its rank.
std::vector<uint8_t> huffmanPack(const std::vector<uint16_t>& words) {
  // The set removes duplicates and sorts, and the position in that order later serves as the code.
  // The words 5, 5, 9, 7 give the symbols 5, 7, 9, which need 2 bits; 0 is added as filler, so 5
  // is coded as 1, 7 as 2 and 9 as 3.
  std::set<uint16_t> symbols(words.begin(), words.end());
  // Starts at 1 because even a single distinct word needs a code of at least one bit.
  unsigned length = 1;
  while ((1u << length) < symbols.size()) ++length;
  // Inserting a value that is already present doesn't grow the set, so the loop passes over used
  // words. This has to be done before ranking, since fillers shift the ranks.
  for (uint16_t unused = 0; symbols.size() < (1u << length); ++unused) symbols.insert(unused);
  std::vector<uint16_t> ranked(symbols.begin(), symbols.end());
  Bytes b;
  b.u8(1).u8(length).u16(ranked.size());
  for (uint16_t s : ranked) b.u16(s);
  // Rounded up to whole bytes; the unused bits of the last byte stay zero.
  std::vector<uint8_t> bits((words.size() * length + 7) / 8);
  size_t bit = 0;
  for (uint16_t w : words) {
    unsigned code = std::lower_bound(ranked.begin(), ranked.end(), w) - ranked.begin();
    // A code is written from its highest bit down, but each byte is filled from its lowest bit up:
    // the 2-bit code 2 at the start of the data sets bit 0 and leaves bit 1 clear.
    for (int i = length - 1; i >= 0; --i, ++bit)
      if ((code >> i) & 1) bits[bit / 8] |= 1 << (bit % 8);
  }
  // By now bit is the total number of code bits, stored ahead of them so that the padding isn't
  // decoded.
  return b.u32(bit).append(bits).data();
}

// An NTX file: header, then the body (colour map and rows) as stored or packed.
struct Ntx {
  // The defaults describe a single L8 pixel, so a test sets just the fields it is about and
  // supplies the body.
  unsigned version = 259;
  unsigned width = 1;
  unsigned height = 1;
  unsigned format = SurfaceFormat::L8;
  unsigned colorCount = 0;
  unsigned flags = 0;
  std::vector<uint8_t> body;

  std::vector<uint8_t> file() const {
    Bytes b;
    // Seven 16-bit fields make a 14-byte header, with the flags at byte 10; tests that patch or
    // index the finished file rely on these positions.
    b.u16(version).u16(width).u16(height).u16(format).u16(colorCount).u16(flags).u16(0);
    if (!(flags & PACKED)) return b.append(body).data();
    std::vector<uint16_t> words;
    // Two bytes form a word, low byte first: {1, 2, 3} becomes 0x0201 and 0x0003.
    for (size_t i = 0; i < body.size(); i += 2)
      words.push_back(body[i] | (i + 1 < body.size() ? body[i + 1] << 8 : 0));
    return b.u32(words.size()).append(huffmanPack(words)).data();
  }
};

// Records the size of every read, to watch how rows are fetched.
class RecordingStream : public io::ByteArrayInputStream {
 public:
  explicit RecordingStream(const std::vector<uint8_t>& file)
      : io::ByteArrayInputStream(file.data(), file.size()) {}
  int read(void* data, int size) override {
    // Notes the size asked for, not the size delivered.
    reads.push_back(size);
    return io::ByteArrayInputStream::read(data, size);
  }
  std::vector<int> reads;
};

TEST(NtxReader, AcceptsVersions259And260Only) {
  for (unsigned version : {258u, 259u, 260u, 261u}) {
    Ntx ntx;
    ntx.version = version;
    ntx.body = {0x40};
    std::vector<uint8_t> file = ntx.file();
    if (version == 259 || version == 260) {
      io::ByteArrayInputStream in = streamOf(file, "t.ntx");
      ImageReader reader(&in, io::FILEFORMAT_NTX);
      // A grey value of 0x40 spreads to all three colours, with full alpha.
      EXPECT_THAT(readWords(reader), ElementsAre(0xFF404040)) << version;
    } else {
      EXPECT_EQ("NTX file t.ntx has incorrect version (" + std::to_string(version) +
                    ", expected to be from 259 to 260",
                headerError(file, io::FILEFORMAT_NTX, "t.ntx"));
    }
  }
}

TEST(NtxReader, ReadsRowsInTheirStoredFormat) {
  // 4x2 R5G6B5: rows of 8 bytes, 16 bytes after the header.
  Ntx ntx;
  ntx.width = 4, ntx.height = 2, ntx.format = SurfaceFormat::R5G6B5;
  ntx.body = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8};
  std::vector<uint8_t> file = ntx.file();
  ASSERT_EQ(30u, file.size());

  RecordingStream direct(file);
  ImageReader same(&direct, io::FILEFORMAT_NTX);
  // With source and target formats equal no conversion is needed, so both rows can go straight to
  // the caller's memory: 14 header bytes, then 2 * 8.
  EXPECT_EQ(ntx.body, readBytes(same, SurfaceFormat::R5G6B5));
  EXPECT_THAT(direct.reads, ElementsAre(14, 16)) << "the stored format is read with one read";

  io::ByteArrayInputStream in = streamOf(file, "t.ntx");
  ImageReader converted(&in, io::FILEFORMAT_NTX);
  // Channels are widened by shifting alone: a full 5-bit red becomes 0xF8, not 0xFF, and a full
  // 6-bit green 0xFC.
  EXPECT_THAT(readWords(converted), ElementsAre(0xFFF80000, 0xFF00FC00, 0xFF0000F8, 0xFFF8FCF8, 0xFF000000,
                                                0xFF000000, 0xFF000000, 0xFFF80000));
}

TEST(NtxReader, IndexedImagesExpandTheirColorMap) {
  // 16 A8B8G8R8 entries: 64 colour-map bytes, then one index byte per pixel.
  Ntx ntx;
  ntx.width = 2, ntx.height = 1, ntx.format = SurfaceFormat::A8B8G8R8, ntx.colorCount = 16;
  for (uint8_t i = 0; i < 16; ++i) ntx.body.insert(ntx.body.end(), {i, 0x20, 0x30, 0x80});
  ntx.body.insert(ntx.body.end(), {3, 15});
  std::vector<uint8_t> file = ntx.file();

  io::ByteArrayInputStream in = streamOf(file, "t.ntx");
  ImageReader reader(&in, io::FILEFORMAT_NTX);
  // With a colour map, the header's format describes the map entries; the image itself is reported
  // as P8.
  EXPECT_EQ(SurfaceFormat::P8, reader.format().type());
  EXPECT_THAT(readBytes(reader, SurfaceFormat::A8B8G8R8),
              ElementsAre(3, 0x20, 0x30, 0x80, 15, 0x20, 0x30, 0x80));

  io::ByteArrayInputStream again = streamOf(file, "t.ntx");
  ImageReader converted(&again, io::FILEFORMAT_NTX);
  // The entry bytes are red, green, blue, alpha in memory, so entry 3 reads as 0x80032030 once
  // alpha is the top byte.
  EXPECT_THAT(readWords(converted), ElementsAre(0x80032030, 0x800F2030));
}

TEST(NtxReader, ExpandsSixteenRowsPerRead) {
  // 3 R5G6B5 entries (6 bytes) and 20 rows of 3 indices: one block of 16 rows, one of 4.
  Ntx ntx;
  ntx.width = 3, ntx.height = 20, ntx.format = SurfaceFormat::R5G6B5, ntx.colorCount = 3;
  ntx.body = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33};
  for (int i = 0; i < 60; ++i) ntx.body.push_back(i % 3);
  std::vector<uint8_t> file = ntx.file();
  RecordingStream in(file);
  ImageReader reader(&in, io::FILEFORMAT_NTX);
  std::vector<uint8_t> pixels = readBytes(reader, SurfaceFormat::R5G6B5);
  // Header, colour map, then 16 * 3 and 4 * 3 index bytes.
  EXPECT_THAT(in.reads, ElementsAre(14, 6, 48, 12));
  // Both bytes of an entry are equal, so checking the low byte identifies it: pixel 4 has index 1
  // and must be 0x22.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(0x11 * (i % 3 + 1), pixels[2 * i]) << i;
}

TEST(NtxReader, UnpacksPackedBodies) {
  // A 7-byte body travels as 4 words, the last one's high byte padding.
  Ntx ntx;
  // The extra low flag bit must not disturb the recognition of the packed one.
  ntx.width = 7, ntx.flags = PACKED | 1;
  ntx.body = {1, 2, 3, 4, 5, 6, 7};
  std::vector<uint8_t> file = ntx.file();
  ASSERT_EQ(4u, file[14]) << "word count";
  io::ByteArrayInputStream in = streamOf(file, "t.ntx");
  ImageReader reader(&in, io::FILEFORMAT_NTX);
  // The input is already used up before any pixel is asked for, so the body is unpacked while the
  // reader is constructed.
  EXPECT_EQ(0, in.available());
  EXPECT_EQ(ntx.body, readBytes(reader, SurfaceFormat::L8));

  Ntx indexed;
  indexed.width = 2, indexed.format = SurfaceFormat::X8R8G8B8, indexed.colorCount = 2, indexed.flags = PACKED;
  // Two 4-byte entries, then the indices 1 and 0, so the second colour comes out first. The unused
  // fourth byte is 0 but the pixels must be opaque.
  indexed.body = {1, 2, 3, 0, 4, 5, 6, 0, 1, 0};
  file = indexed.file();
  io::ByteArrayInputStream in2 = streamOf(file, "t.ntx");
  ImageReader reader2(&in2, io::FILEFORMAT_NTX);
  EXPECT_THAT(readWords(reader2), ElementsAre(0xFF060504, 0xFF030201));
}

TEST(NtxReader, RefusesFormatsWithoutWholeBytePixelsOrColours) {
  // Rows of such formats would be read into lines too short for them; indices (P8) would index no colours.
  for (unsigned format : {0u, 10u, 11u, 26u, 29u, 33u, 44u, 1000u}) {
    Ntx ntx;
    ntx.format = format;
    // Plenty of data for one pixel, so the refusal comes from the format and not from a failed
    // read.
    ntx.body.assign(16, 0);
    EXPECT_EQ("NTX file t.ntx has unsupported format (" + std::to_string(format) + ")",
              headerError(ntx.file(), io::FILEFORMAT_NTX, "t.ntx"));
  }
}

TEST(NtxReader, RefusesColorMapsOfEntriesWithoutChannelMasks) {
  for (SurfaceFormat::SurfaceFormatType format :
       {SurfaceFormat::R16F, SurfaceFormat::R32F, SurfaceFormat::D16}) {
    Ntx ntx;
    ntx.format = format, ntx.colorCount = 2;
    ntx.body.assign(32, 0);
    EXPECT_EQ("NTX file t.ntx has unsupported color map format (" +
                  std::string(SurfaceFormat(format).toString()) + ")",
              headerError(ntx.file(), io::FILEFORMAT_NTX, "t.ntx"));
  }
}

TEST(NtxReader, RefusesColorMapsLargerThanTheirBuffer) {
  Ntx many;
  many.format = SurfaceFormat::A8R8G8B8, many.colorCount = 300;
  // 300 * 4 = 1200 map bytes and the pixel do fit in this body, so the limit on the map has to be
  // what refuses it.
  many.body.assign(1300, 0);
  EXPECT_EQ("NTX file t.ntx has too large color map (300 entries of 4 bytes)",
            headerError(many.file(), io::FILEFORMAT_NTX, "t.ntx"));

  // Indices up to 255 of 8-byte entries would reach past the map, however few entries there are.
  Ntx wide;
  wide.format = SurfaceFormat::G32R32F, wide.colorCount = 2;
  wide.body.assign(32, 0);
  EXPECT_EQ("NTX file t.ntx has too large color map (2 entries of 8 bytes)",
            headerError(wide.file(), io::FILEFORMAT_NTX, "t.ntx"));
}

TEST(NtxReader, RefusesSizesTheDataCannotHold) {
  Ntx rows;
  rows.width = 4, rows.height = 4, rows.format = SurfaceFormat::A8R8G8B8;
  // Four rows of 4 pixels at 4 bytes need 64 bytes, 4 more than there are.
  rows.body.assign(60, 0);
  EXPECT_EQ("Failed to read 64 bytes from t.ntx", headerError(rows.file(), io::FILEFORMAT_NTX, "t.ntx"));

  Ntx colorMap;
  // Five 3-byte entries need 15 bytes, one more than the body has.
  colorMap.format = SurfaceFormat::R8G8B8, colorMap.colorCount = 5;
  colorMap.body.assign(14, 0);
  EXPECT_EQ("Failed to read 15 bytes from t.ntx", headerError(colorMap.file(), io::FILEFORMAT_NTX, "t.ntx"));

  // Reads of the unpacked body name the memory stream.
  Ntx unpacked;
  unpacked.width = 3, unpacked.height = 3, unpacked.flags = PACKED;
  // Six bytes pack and unpack without error; the shortage shows when the 9 pixels are read.
  unpacked.body.assign(6, 7);
  EXPECT_EQ("Failed to read 9 bytes from ByteArrayInputStream",
            headerError(unpacked.file(), io::FILEFORMAT_NTX, "t.ntx"));

  // A word count beyond what the packed bits can code would allocate for nothing.
  std::vector<uint8_t> file = Ntx{}.file();
  file[10] = PACKED;
  // The packed part claims 0xFFFFFFFF words but carries a few bytes. At one bit or more per word
  // they would need 2^32 / 8 = 536870912 bytes, which is the figure in the message.
  std::vector<uint8_t> huge =
      Bytes().append(file).u32(0xFFFFFFFF).bytes({1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0}).data();
  EXPECT_EQ("Failed to read 5.36871e+08 bytes from t.ntx", headerError(huge, io::FILEFORMAT_NTX, "t.ntx"));
}

TEST(NtxReader, RefusesMalformedPackedData) {
  std::vector<uint8_t> file = Ntx{}.file();
  file[10] = PACKED;
  // Promises two words, but the data opens with 9 where huffmanPack writes 1, and then breaks off.
  // Some error must be reported; its wording is left open.
  std::vector<uint8_t> packed = Bytes().append(file).u32(2).bytes({9, 1, 2}).data();
  EXPECT_NE("", headerError(packed, io::FILEFORMAT_NTX, "t.ntx"));
}

}  // namespace
