#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using gr::SurfaceFormat;
using img::ImageReader;
using imgtest::Bytes;
using imgtest::headerError;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;

namespace {

// A BMP file assembled field by field; the defaults make a valid 24-bit 2x2 image.
struct Bmp {
  unsigned infoSize = 40;
  unsigned width = 2;
  unsigned height = 2;
  unsigned bitsPerPixel = 24;
  unsigned planes = 1;
  unsigned compression = 0;
  unsigned colorsUsed = 0;
  std::vector<uint32_t> colorMap;  // 0xRRGGBB entries, written in the header kind's entry size
  int gap = 0;                     // filler bytes between the colour map and the pixels
  long pixelOffset = -1;           // the computed offset unless set
  std::vector<uint8_t> pixels;

  std::vector<uint8_t> file() const {
    int entryBytes = infoSize == 12 ? 3 : 4;
    long offset = pixelOffset >= 0 ? pixelOffset : 14 + infoSize + colorMap.size() * entryBytes + gap;
    Bytes b;
    b.bytes({'B', 'M'}).u32(0).u32(0).u32(offset).u32(infoSize);
    if (infoSize == 12) {
      b.u16(width).u16(height).u16(planes).u16(bitsPerPixel);
    } else {
      b.u32(width).u32(height).u16(planes).u16(bitsPerPixel).u32(compression).u32(0).u32(0).u32(0);
      b.u32(colorsUsed).u32(0).fill(infoSize > 40 ? infoSize - 40 : 0, 0);
    }
    for (uint32_t c : colorMap) {
      b.u8(c).u8(c >> 8).u8(c >> 16);
      if (entryBytes == 4) b.u8(0);
    }
    return b.fill(gap, 0xEE).append(pixels).data();
  }
};

std::vector<uint32_t> grey16() {
  std::vector<uint32_t> map;
  for (uint32_t i = 0; i < 16; ++i) map.push_back(i * 0x111111);
  return map;
}

struct Decoded {
  SurfaceFormat format;
  std::vector<uint32_t> words;
};

Decoded decode(const Bmp& bmp) {
  std::vector<uint8_t> file = bmp.file();
  io::ByteArrayInputStream in = streamOf(file, "t.bmp");
  ImageReader reader(&in, io::FILEFORMAT_BMP);
  Decoded d{reader.format(), readWords(reader)};
  EXPECT_EQ(0, in.available()) << "every pixel byte, padding included, is consumed";
  return d;
}

TEST(BmpReader, ReadsEveryDepthBottomRowFirst) {
  // Each file is 3x2, stored bottom row first with rows padded to 4 bytes.
  Bmp p4;
  p4.width = 3, p4.bitsPerPixel = 4, p4.colorMap = grey16();
  p4.pixels = {0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0};
  Decoded d = decode(p4);
  EXPECT_EQ(SurfaceFormat::P4, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFFAAAAAA, 0xFFBBBBBB, 0xFFCCCCCC, 0xFF111111, 0xFF222222, 0xFF333333));

  Bmp p8;
  p8.width = 3, p8.bitsPerPixel = 8, p8.colorsUsed = 16, p8.colorMap = grey16();
  p8.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  d = decode(p8);
  EXPECT_EQ(SurfaceFormat::P8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF444444, 0xFF555555, 0xFF666666, 0xFF111111, 0xFF222222, 0xFF333333));

  Bmp r5;
  r5.width = 3, r5.bitsPerPixel = 16;
  r5.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0xFF, 0x7F, 0, 0, 0x00, 0x7C, 0, 0};
  d = decode(r5);
  EXPECT_EQ(SurfaceFormat::R5G5B5, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFFF8F8F8, 0xFF000000, 0xFFF80000, 0xFFF80000, 0xFF00F800, 0xFF0000F8));

  Bmp r8;
  r8.width = 3, r8.bitsPerPixel = 24;  // 9 bytes of pixels and 3 of padding per row
  r8.pixels = {1,    2,    3,    4,    5,    6,    7,    8,    9,    0, 0, 0,
               0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0, 0, 0};
  d = decode(r8);
  EXPECT_EQ(SurfaceFormat::R8G8B8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF302010, 0xFF605040, 0xFF908070, 0xFF030201, 0xFF060504, 0xFF090807));

  Bmp x8;
  x8.width = 1, x8.bitsPerPixel = 32;  // no padding
  x8.pixels = {1, 2, 3, 0x77, 4, 5, 6, 0x77};
  d = decode(x8);
  EXPECT_EQ(SurfaceFormat::X8R8G8B8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF060504, 0xFF030201));
}

TEST(BmpReader, NegativeHeightsStoreTheTopRowFirstInEitherInfoHeader) {
  // 1x3, 24 bits: rows of 4 bytes; the 64-byte (OS/2 2.x) header reads like the 40-byte one.
  for (unsigned infoSize : {40u, 64u}) {
    for (int height : {3, -3}) {
      Bmp bmp;
      bmp.infoSize = infoSize, bmp.width = 1, bmp.height = static_cast<unsigned>(height);
      bmp.pixels = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
      std::vector<uint8_t> file = bmp.file();
      io::ByteArrayInputStream in = streamOf(file, "t.bmp");
      ImageReader reader(&in, io::FILEFORMAT_BMP);
      EXPECT_EQ(3, reader.surfaceHeight());
      std::vector<uint32_t> words = readWords(reader);
      if (height < 0)
        EXPECT_THAT(words, ElementsAre(0xFF010101, 0xFF020202, 0xFF030303)) << infoSize;
      else
        EXPECT_THAT(words, ElementsAre(0xFF030303, 0xFF020202, 0xFF010101)) << infoSize;
      EXPECT_EQ(0, in.available());
    }
  }
}

TEST(BmpReader, WidthsAbove16BitsAreReadWhole) {
  // 65537 = 0x10001 pixels: as 16 bits it would be 1 pixel wide.
  Bmp bmp;
  bmp.width = 65537, bmp.height = 1, bmp.bitsPerPixel = 8, bmp.colorsUsed = 16, bmp.colorMap = grey16();
  bmp.pixels.assign(65540, 1);
  bmp.pixels[65536] = 7;
  Decoded d = decode(bmp);
  ASSERT_EQ(65537u, d.words.size());
  EXPECT_EQ(0xFF111111, d.words[0]);
  EXPECT_EQ(0xFF777777, d.words[65536]);

  // A wide image without rows: no row is read, nor a row buffer made for it.
  Bmp noRows;
  noRows.width = 134217733, noRows.height = 0, noRows.bitsPerPixel = 16;
  d = decode(noRows);
  EXPECT_TRUE(d.words.empty());
}

TEST(BmpReader, FourBitRowsArePaddedToWholeWords) {
  // 9 pixels take 5 bytes and 3 of padding; 7 pixels fit one word.
  for (unsigned width : {9u, 7u}) {
    Bmp bmp;
    bmp.width = width, bmp.height = 1, bmp.bitsPerPixel = 4, bmp.colorMap = grey16();
    bmp.pixels.assign(width == 9 ? 8 : 4, 0xFF);
    EXPECT_THAT(decode(bmp).words, testing::Each(0xFFFFFFFF)) << width;
  }
}

TEST(BmpReader, SkipsToThePixelOffset) {
  // 16 colours used: 16 four-byte entries, then whatever lies before the pixel offset.
  Bmp bmp;
  bmp.width = 1, bmp.height = 1, bmp.bitsPerPixel = 8, bmp.colorsUsed = 16, bmp.colorMap = grey16();
  bmp.gap = 10;
  bmp.pixels = {5, 0, 0, 0};
  EXPECT_THAT(decode(bmp).words, ElementsAre(0xFF555555));

  // No colours used: a full map of 256 entries.
  bmp.colorsUsed = 0;
  bmp.colorMap.resize(256, 0xABCDEF);
  bmp.pixels = {200, 0, 0, 0};
  EXPECT_THAT(decode(bmp).words, ElementsAre(0xFFABCDEF));
}

TEST(BmpReader, ReadsOs2CoreHeader) {
  Bmp bmp;
  bmp.infoSize = 12, bmp.width = 1, bmp.height = 1, bmp.bitsPerPixel = 8;
  bmp.colorMap.resize(256, 0);
  bmp.colorMap[7] = 0x102030;
  bmp.pixels = {7, 0, 0, 0};
  Decoded d = decode(bmp);
  EXPECT_EQ(SurfaceFormat::P8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF102030));

  bmp.bitsPerPixel = 24, bmp.colorMap.clear();
  bmp.pixels = {1, 2, 3, 0};
  EXPECT_THAT(decode(bmp).words, ElementsAre(0xFF030201));
}

TEST(BmpReader, RefusesCorruptHeaders) {
  auto error = [](const Bmp& bmp) { return headerError(bmp.file(), io::FILEFORMAT_BMP, "t.bmp"); };
  Bmp bmp;
  std::vector<uint8_t> file = bmp.file();
  file[0] = 'X';
  EXPECT_EQ("BMP t.bmp header corrupted, id invalid", headerError(file, io::FILEFORMAT_BMP, "t.bmp"));

  for (unsigned size : {108u, 124u, 8u}) {
    Bmp b;
    b.infoSize = size;
    EXPECT_EQ("BMP t.bmp header corrupted, header wrong size", error(b)) << size;
  }
  Bmp odd;
  odd.infoSize = 56;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid compression (0)", error(odd));

  Bmp oneBit;
  oneBit.bitsPerPixel = 1;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid bits per pixel (1)", error(oneBit));
  Bmp core16;
  core16.infoSize = 12, core16.bitsPerPixel = 16;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid bits per pixel (16)", error(core16));

  Bmp planes;
  planes.planes = 2;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid planes (2)", error(planes));

  for (unsigned compression : {1u, 2u, 3u}) {
    Bmp b;
    b.compression = compression;
    EXPECT_EQ("BMP t.bmp header corrupted, invalid compression (" + std::to_string(compression) + ")",
              error(b));
  }

  Bmp colors;
  colors.bitsPerPixel = 8, colors.colorsUsed = 300;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid no of used colors (300)", error(colors));
}

TEST(BmpReader, RefusesPixelOffsetInsideTheColorMap) {
  // The pixels would have to be read from before the stream's position.
  Bmp bmp;
  bmp.width = 1, bmp.height = 1, bmp.bitsPerPixel = 8, bmp.colorsUsed = 16, bmp.colorMap = grey16();
  bmp.pixels = {5, 0, 0, 0};
  bmp.pixelOffset = 14 + 40 + 8;
  EXPECT_EQ("BMP t.bmp header corrupted, invalid pixel offset (62)",
            headerError(bmp.file(), io::FILEFORMAT_BMP, "t.bmp"));
}

TEST(BmpReader, RefusesSizesTheDataCannotHold) {
  Bmp shortFile;
  shortFile.width = 3;
  shortFile.pixels.assign(12, 0);  // one row of two
  EXPECT_EQ("Failed to read 24 bytes from t.bmp", headerError(shortFile.file(), io::FILEFORMAT_BMP, "t.bmp"));

  // A top-down file counts its rows by the height's magnitude.
  Bmp topDown;
  topDown.width = 1, topDown.height = static_cast<unsigned>(-3);
  topDown.pixels.assign(8, 0);
  EXPECT_EQ("Failed to read 12 bytes from t.bmp", headerError(topDown.file(), io::FILEFORMAT_BMP, "t.bmp"));

  // Sizes whose pixels or rows overflow the int byte counts of the reader and its callers.
  struct Case {
    int width, height;
    unsigned bitsPerPixel;
    const char* message;
  } cases[] = {
      {65535, 65535, 32, "Image size 65535x65535 too large in t.bmp"},
      {65535, -65535, 32, "Image size 65535x65535 too large in t.bmp"},
      {1 << 30, 1, 24, "Image size 1073741824x1 too large in t.bmp"},
      {INT32_MAX, 1, 4, "Image size 2147483647x1 too large in t.bmp"},
      // Without rows, a row's pitch at 32 bits per pixel must still fit an int.
      {1 << 29, 0, 4, "Image size 536870912x0 too large in t.bmp"},
      // Fits the pixel count, but two stored rows do not fit the row buffer.
      {(1 << 29) - 1, 1, 32, "Image size 536870911x1 too large in t.bmp"},
      {-2, 1, 24, "BMP t.bmp header corrupted, invalid width (-2)"},
      {1, INT32_MIN, 24, "BMP t.bmp header corrupted, invalid height (-2147483648)"},
  };
  for (const Case& c : cases) {
    Bmp bmp;
    bmp.width = static_cast<unsigned>(c.width), bmp.height = static_cast<unsigned>(c.height);
    bmp.bitsPerPixel = c.bitsPerPixel;
    if (c.bitsPerPixel == 4) bmp.colorMap = grey16();
    EXPECT_EQ(c.message, headerError(bmp.file(), io::FILEFORMAT_BMP, "t.bmp")) << c.width << "x" << c.height;
  }

  Bmp headerOnly;
  std::vector<uint8_t> file = headerOnly.file();
  file.resize(30);
  EXPECT_EQ("Failed to read 36 bytes from t.bmp", headerError(file, io::FILEFORMAT_BMP, "t.bmp"));
}

}  // namespace
