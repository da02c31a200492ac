/*
 * Checks that ImageReader turns several image kinds into the same 32-bit pixel words, and that it
 * refuses unsupported kinds and short reads. The caller names the kind along with the stream; the
 * reader then offers size and pixels, and reset points the same reader at another stream. Small
 * images are built byte by byte in memory, while the broader comparison reads files from the test
 * data folder.
 */
#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

using img::ImageReader;
using imgtest::Bytes;
using imgtest::headerError;
using imgtest::messageOf;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;

namespace {

// Hands out at most ten bytes per read, as a stream whose data arrives in pieces might.
class TrickleStream : public io::ByteArrayInputStream {
 public:
  using io::ByteArrayInputStream::ByteArrayInputStream;
  // The base class still stops at the end of the data, so this only lowers the amount for each
  // call.
  int read(void* data, int size) override { return io::ByteArrayInputStream::read(data, std::min(size, 10)); }
  lang::String toString() const override { return "trickle"; }
};

TEST(ImageReader, RefusesKindsWithoutAReader) {
  // The kinds all come with the same file name, so the refusal follows from the kind passed in and
  // the name serves only the message.
  std::vector<uint8_t> file(64, 0);
  for (io::FileFormat kind :
       {io::FILEFORMAT_JPG, io::FILEFORMAT_UNKNOWN, io::FILEFORMAT_WAV, io::FILEFORMAT_HGR})
    EXPECT_EQ("Unsupported image file format while reading photo.jpg", headerError(file, kind, "photo.jpg"));
}

TEST(ImageReader, AShortReadFails) {
  std::vector<uint8_t> file(64, 0);
  // There are 64 bytes to be had, so data is not lacking: the first read wants the 14-byte BMP
  // header and gets 10. The reader reports that instead of asking again for the rest.
  TrickleStream in(file.data(), file.size());
  EXPECT_EQ("Failed to read 14 bytes from trickle",
            messageOf<io::IOException>([&] { ImageReader reader(&in, io::FILEFORMAT_BMP); }));
}

TEST(ImageReader, ResetForgetsThePreviousColorMap) {
  // An 8-bit BMP fills the colour map; an 8-bit TGA whose map has one entry must not show the BMP's others.
  Bytes bmp;
  // Pixels start after the 14-byte file header, the 40-byte info header and 256 colours of four
  // bytes, at offset 1078. The single pixel has index 9, and three zeros pad its row to four
  // bytes.
  bmp.bytes({'B', 'M'}).u32(0).u32(0).u32(14 + 40 + 1024);
  bmp.u32(40).u32(1).u32(1).u16(1).u16(8).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  bmp.fill(1024, 0x77).bytes({9, 0, 0, 0});
  // The map holds one 24-bit colour, made of 0x11 bytes, for index 0. The only pixel uses index 9,
  // which has no entry.
  std::vector<uint8_t> tga = Bytes()
                                 .u8(0)
                                 .u8(1)
                                 .u8(1)
                                 .u16(0)
                                 .u16(1)
                                 .u8(24)
                                 .fill(4, 0)
                                 .u16(1)
                                 .u16(1)
                                 .u8(8)
                                 .u8(0)
                                 .fill(3, 0x11)
                                 .u8(9)
                                 .data();
  io::ByteArrayInputStream bmpIn = streamOf(bmp.data(), "t.bmp");
  ImageReader reader(&bmpIn, io::FILEFORMAT_BMP);
  // The fourth byte of the colour is 0x77 as well, yet the pixel comes out opaque.
  EXPECT_THAT(readWords(reader), ElementsAre(0xFF777777));

  io::ByteArrayInputStream tgaIn = streamOf(tga, "t.tga");
  reader.reset(&tgaIn, io::FILEFORMAT_TGA);
  // An index without an entry gives opaque black. A map left over from the BMP would give
  // 0xFF777777 here.
  EXPECT_THAT(readWords(reader), ElementsAre(0xFF000000));
}

// A file that cannot be opened gives an empty vector, which the caller has to check for.
std::vector<uint8_t> readDataFile(const std::string& name) {
  std::ifstream in(std::string(VE_TEST_DATA_DIR) + "/images/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The same 5x3 picture written by another program in each kind and depth.
TEST(ImageReader, ReadsFilesOfAnotherEncoder) {
  // One list serves the whole set, so the kinds must agree to the last bit. The odd width also
  // exercises row padding: a 24-bit BMP row has 15 bytes of pixels and takes 16.
  const std::vector<uint32_t> picture = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF,
                                         0xFFFF00FF, 0xFF000000, 0xFFFFFFFF, 0xFF804020, 0xFF204080,
                                         0xFFC86432, 0xFF112233, 0xFF5A5A5A, 0xFFFA8072, 0xFF0AC81E};
  const char* files[] = {"pal4.bmp", "rgb24.bmp", "rgb24.tga", "rle24.tga",      "pal8.tga", "rle32.tga",
                         "rgb.png",  "rgba.png",  "pal.png",   "interlaced.png", "rgb16.png"};
  for (const char* name : files) {
    std::vector<uint8_t> file = readDataFile(name);
    ASSERT_FALSE(file.empty()) << name;
    io::ByteArrayInputStream in = streamOf(file, name);
    ImageReader reader(&in, io::guessFileFormat(name));
    // A wrong size ends the test here, before pixel lists of different shape are compared.
    ASSERT_EQ(5, reader.surfaceWidth()) << name;
    ASSERT_EQ(3, reader.surfaceHeight()) << name;
    EXPECT_EQ(picture, readWords(reader)) << name << " " << reader.format().toString();
  }
}

}  // namespace
