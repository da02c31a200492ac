/*
 * Builds version 2 PVR files in memory and checks what the image reader makes of them: level sizes
 * and bytes, the format chosen from the flags, conversion to other formats, and the wording of
 * refusals. A test fills in a header record with level data, turns it into file bytes, wraps those
 * in a stream and constructs a reader, which already parses the header and takes in the data.
 * Reading delivers the current level and moves on to the next, so the size of a level has to be
 * asked for before its pixels are read.
 */
#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lang/Exception.h>

using gr::SurfaceFormat;
using img::ImageReader;
using imgtest::Bytes;
using imgtest::headerError;
using imgtest::messageOf;
using imgtest::readBytes;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;

namespace {

// This bit stands beside the pixel type code in the flags. It selects the RGBA variant for the
// codes 0x18 and 0x19 and is not part of the code itself.
const unsigned ALPHA = 0x8000;

// A version 2 PVR file: the 52-byte header and the level data as given.
struct Pvr {
  // The defaults describe one 1x1 level of one byte, so a test sets just the fields it is about.
  // Nothing here checks that the data matches the sizes, which lets the refusal tests write
  // contradictory files.
  unsigned headerSize = 52;
  unsigned width = 1;
  unsigned height = 1;
  // Counts the levels below the largest one: 0 means a single level, 2 means three.
  unsigned mipMapCount = 0;
  unsigned flags = 0x16;  // 8-bit intensity
  unsigned surfaceCount = 1;
  std::vector<uint8_t> data;

  std::vector<uint8_t> file() const {
    Bytes b;
    // Height is written before width. Seven words, four zero words, the four tag bytes and the
    // surface count make 13 * 4 = 52 bytes, whatever number headerSize claims.
    b.u32(headerSize).u32(height).u32(width).u32(mipMapCount).u32(flags).u32(data.size()).u32(8);
    b.u32(0).u32(0).u32(0).u32(0).bytes({'P', 'V', 'R', '!'}).u32(surfaceCount);
    return b.append(data).data();
  }
};

// Level l of every stored surface s filled with the byte 16 * s + l.
std::vector<uint8_t> levelData(SurfaceFormat format, int width, int height, int levels, int surfaces = 1) {
  std::vector<uint8_t> data;
  for (int s = 0; s < surfaces; ++s) {
    for (int l = 0; l < levels; ++l) {
      // Sides halve and stop at 1: 16x4 in L8 gives levels of 64, 16 and 4 bytes. All levels of
      // one surface come before the next surface.
      int bytes = format.getMemoryUsage(std::max(1, width >> l), std::max(1, height >> l));
      data.insert(data.end(), bytes, static_cast<uint8_t>(16 * s + l));
    }
  }
  return data;
}

TEST(PvrReader, DeliversEveryMipLevelAsStored) {
  // Levels of 4x4 and below count as 8x8: 32768, 8192, 2048, 512, 128, then 32 bytes four times.
  Pvr pvr;
  // Eight levels below the top make nine, since 256 halves to 1 in eight steps.
  pvr.width = 256, pvr.height = 256, pvr.mipMapCount = 8, pvr.flags = 0x19 | ALPHA;
  pvr.data = levelData(SurfaceFormat::RGBA_PVRTC_GL_4BPP, 256, 256, 9);
  std::vector<uint8_t> file = pvr.file();
  io::ByteArrayInputStream in = streamOf(file, "t.pvr");
  ImageReader reader(&in, io::FILEFORMAT_PVR);
  // The constructor has consumed the whole file before any level is asked for.
  EXPECT_EQ(0, in.available());
  EXPECT_EQ(SurfaceFormat::RGBA_PVRTC_GL_4BPP, reader.format().type());
  ASSERT_EQ(9, reader.mipLevels());
  const int expectedBytes[] = {32768, 8192, 2048, 512, 128, 32, 32, 32, 32};
  for (int level = 0; level < 9; ++level) {
    EXPECT_EQ(256 >> level, reader.surfaceWidth());
    EXPECT_EQ(256 >> level, reader.surfaceHeight());
    std::vector<uint8_t> bytes = readBytes(reader, SurfaceFormat::RGBA_PVRTC_GL_4BPP);
    // Each level is filled with its own number, so a level delivered out of turn shows in the
    // bytes as well as in the length.
    EXPECT_EQ(std::vector<uint8_t>(expectedBytes[level], level), bytes) << level;
  }
}

TEST(PvrReader, NonSquareLevelsStopAtOnePixel) {
  Pvr pvr;
  pvr.width = 16, pvr.height = 4, pvr.mipMapCount = 2;
  pvr.data = levelData(SurfaceFormat::L8, 16, 4, 3);
  std::vector<uint8_t> file = pvr.file();
  io::ByteArrayInputStream in = streamOf(file, "t.pvr");
  ImageReader reader(&in, io::FILEFORMAT_PVR);
  std::vector<std::pair<int, int>> sizes;
  for (int level = 0; level < reader.mipLevels(); ++level) {
    sizes.push_back({reader.surfaceWidth(), reader.surfaceHeight()});
    // A grey byte is repeated in red, green and blue under full alpha: level 2 reads as
    // 0xFF020202.
    EXPECT_THAT(readWords(reader), testing::Each(0xFF000000 | 0x010101u * level));
  }
  EXPECT_THAT(sizes, ElementsAre(std::make_pair(16, 4), std::make_pair(8, 2), std::make_pair(4, 1)));
}

TEST(PvrReader, MapsPixelTypeCodes) {
  struct Case {
    unsigned flags;
    SurfaceFormat::SurfaceFormatType format;
  };
  // The last entry sets a bit above the type code and still maps to R5G6B5, so unrelated flags
  // must be masked off before the code is looked up.
  const Case cases[] = {
      {0x10, SurfaceFormat::R4G4B4A4},
      {0x11, SurfaceFormat::R5G5B5A1},
      {0x12, SurfaceFormat::A8B8G8R8},
      {0x13, SurfaceFormat::R5G6B5},
      {0x15, SurfaceFormat::B8G8R8},
      {0x16, SurfaceFormat::L8},
      {0x17, SurfaceFormat::A8L8},
      {0x18, SurfaceFormat::RGB_PVRTC_GL_2BPP},
      {0x18 | ALPHA, SurfaceFormat::RGBA_PVRTC_GL_2BPP},
      {0x19, SurfaceFormat::RGB_PVRTC_GL_4BPP},
      {0x19 | ALPHA, SurfaceFormat::RGBA_PVRTC_GL_4BPP},
      {0x1A, SurfaceFormat::A8R8G8B8},
      {0x36, SurfaceFormat::ETC1_RGB_4BPP},
      {0x13 | 0x10000, SurfaceFormat::R5G6B5},
  };
  for (const Case& c : cases) {
    Pvr pvr;
    pvr.flags = c.flags;
    // The size comes from the format, because a compressed 1x1 level still takes up whole blocks.
    pvr.data = levelData(c.format, 1, 1, 1);
    std::vector<uint8_t> file = pvr.file();
    io::ByteArrayInputStream in = streamOf(file, "t.pvr");
    ImageReader reader(&in, io::FILEFORMAT_PVR);
    EXPECT_EQ(c.format, reader.format().type()) << std::hex << c.flags;
  }
}

TEST(PvrReader, ConvertsUncompressedLevels) {
  Pvr pvr;
  pvr.width = 2, pvr.flags = 0x12;  // red, green, blue, alpha in memory
  pvr.data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  std::vector<uint8_t> file = pvr.file();
  io::ByteArrayInputStream in = streamOf(file, "t.pvr");
  ImageReader reader(&in, io::FILEFORMAT_PVR);
  // The words hold alpha in the top byte, then red, green and blue, so the bytes 11 22 33 44
  // become 0x44112233.
  EXPECT_THAT(readWords(reader), ElementsAre(0x44112233, 0x88556677));
}

TEST(PvrReader, DeliversTheLevelsOfTheFirstStoredSurface) {
  // 6 surfaces of 3 levels: 18 entries, the first three delivered.
  Pvr pvr;
  pvr.width = 4, pvr.height = 4, pvr.mipMapCount = 2, pvr.surfaceCount = 6;
  // The bytes of the second surface start at 16, so a level taken from the wrong surface cannot
  // pass for 0, 1 or 2.
  pvr.data = levelData(SurfaceFormat::L8, 4, 4, 3, 6);
  std::vector<uint8_t> file = pvr.file();
  io::ByteArrayInputStream in = streamOf(file, "t.pvr");
  ImageReader reader(&in, io::FILEFORMAT_PVR);
  EXPECT_EQ(0, in.available());
  ASSERT_EQ(3, reader.mipLevels());
  for (int level = 0; level < 3; ++level) EXPECT_EQ(level, readBytes(reader, SurfaceFormat::L8)[0]) << level;
}

TEST(PvrReader, DecodesCompressedLevelsAskedForInAnotherFormat) {
  // Compressed bytes copied into a buffer sized for other pixels would be garbage or overrun it.
  struct Case {
    unsigned flags;
    SurfaceFormat format;
    int width, height;
  };
  const Case cases[] = {{0x19, SurfaceFormat::RGB_PVRTC_GL_4BPP, 8, 8},
                        {0x36, SurfaceFormat::ETC1_RGB_4BPP, 4, 4},
                        // Not a multiple of 4: the second block column lies past the stored bytes.
                        {0x36, SurfaceFormat::ETC1_RGB_4BPP, 6, 4}};
  for (const Case& c : cases) {
    Pvr pvr;
    pvr.width = c.width, pvr.height = c.height, pvr.flags = c.flags;
    // The pattern wraps at 256 and makes neighbouring bytes differ: 11, 48, 85 and so on.
    for (int i = 0; i < c.format.getMemoryUsage(c.width, c.height); ++i) pvr.data.push_back(37 * i + 11);
    std::vector<uint8_t> file = pvr.file();
    io::ByteArrayInputStream in = streamOf(file, "t.pvr");
    ImageReader reader(&in, io::FILEFORMAT_PVR);
    std::vector<uint8_t> decoded = readBytes(reader, SurfaceFormat::A8B8G8R8);

    // The expected picture is decoded from a copy padded with zeros to 64 bytes, so blocks past
    // the stored data decode as zeros. The reader has to give the same result for the 6x4 case
    // without reading beyond its own data.
    std::vector<uint8_t> blocks = pvr.data;
    blocks.resize(64, 0);
    std::vector<uint8_t> expected(c.width * c.height * 4);
    // The reference comes from the library's own pixel copy, so this test shows that the reader
    // agrees with that decoder, not that the decoded colours are right.
    SurfaceFormat(SurfaceFormat::A8B8G8R8)
        .copyPixels(expected.data(), c.width * 4, SurfaceFormat(), nullptr, c.format, blocks.data(), 0,
                    SurfaceFormat(), nullptr, c.width, c.height);
    EXPECT_EQ(expected, decoded) << c.format.toString() << " " << c.width;
  }
}

TEST(PvrReader, RefusesUnknownPixelTypes) {
  Pvr pvr;
  pvr.flags = 0x14 | ALPHA;  // RGB 5:5:5
  pvr.data = {0, 0};
  std::vector<uint8_t> file = pvr.file();
  // The stream and reader are made inside the action because the constructor itself throws. The
  // message shows 20, which is 0x14 without the alpha bit.
  EXPECT_EQ("Unsupported surface format 20 while reading PVR texture: t.pvr", messageOf<lang::Exception>([&] {
              io::ByteArrayInputStream in = streamOf(file, "t.pvr");
              ImageReader reader(&in, io::FILEFORMAT_PVR);
            }));
}

TEST(PvrReader, RefusesOtherHeaderSizes) {
  // A smaller header leaves fields unread, a larger one does not fit the header record.
  for (unsigned size : {44u, 60u, 100u}) {
    Pvr pvr;
    // Only the claimed size changes; the header written is still 52 bytes long, so the refusal
    // rests on the field and not on a short file.
    pvr.headerSize = size;
    pvr.data.assign(16, 0);
    EXPECT_EQ("Unsupported header size " + std::to_string(size) + " while reading PVR texture: t.pvr",
              headerError(pvr.file(), io::FILEFORMAT_PVR, "t.pvr"));
  }
}

TEST(PvrReader, RefusesSizesTheDataCannotHold) {
  Pvr truncated;
  truncated.width = 4, truncated.height = 4, truncated.mipMapCount = 2;
  truncated.data.assign(20, 0);  // 16 + 4 + 1 bytes needed
  EXPECT_EQ("Failed to read 21 bytes from t.pvr", headerError(truncated.file(), io::FILEFORMAT_PVR, "t.pvr"));

  Pvr manyLevels;
  // One more level than this count is 4294967296, which would wrap to 0 in 32 bits and let the
  // file pass. The needed size therefore has to be summed in a wider type.
  manyLevels.mipMapCount = 0xFFFFFFFF;
  manyLevels.data.assign(100, 0);
  EXPECT_EQ("Failed to read 4.29497e+09 bytes from t.pvr",
            headerError(manyLevels.file(), io::FILEFORMAT_PVR, "t.pvr"));

  Pvr manySurfaces;
  // 2147483647 surfaces of four one-byte levels need 8589934588 bytes, again more than 32 bits can
  // hold.
  manySurfaces.surfaceCount = 0x7FFFFFFF;
  manySurfaces.mipMapCount = 3;
  manySurfaces.data.assign(100, 0);
  EXPECT_EQ("Failed to read 8.58993e+09 bytes from t.pvr",
            headerError(manySurfaces.file(), io::FILEFORMAT_PVR, "t.pvr"));

  Pvr wide;
  // One more than the largest signed 32-bit value; the message must show it as positive.
  wide.width = 0x80000000u;
  EXPECT_EQ("Image size 2147483648x1 too large in t.pvr",
            headerError(wide.file(), io::FILEFORMAT_PVR, "t.pvr"));
}

TEST(PvrReader, ReadingPastTheLastSurfaceFails) {
  // A file without stored surfaces still reports one mip level.
  Pvr pvr;
  // Construction succeeds without any surface, and the error comes with the first read.
  pvr.surfaceCount = 0;
  pvr.data = {0};
  std::vector<uint8_t> file = pvr.file();
  io::ByteArrayInputStream in = streamOf(file, "t.pvr");
  ImageReader reader(&in, io::FILEFORMAT_PVR);
  EXPECT_EQ("No surface left to read in t.pvr", messageOf<io::IOException>([&] { readWords(reader); }));
}

}  // namespace
