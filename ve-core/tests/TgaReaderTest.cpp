#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using gr::SurfaceFormat;
using img::ImageReader;
using imgtest::Bytes;
using imgtest::headerError;
using imgtest::messageOf;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;

namespace {

// A TGA file assembled field by field; the defaults make a raw 24-bit 2x1 image stored bottom up.
struct Tga {
  unsigned colorMapType = 0;
  unsigned imageType = 2;
  unsigned firstEntry = 0;
  unsigned colorMapLength = 0;
  unsigned entryBits = 24;
  unsigned width = 2;
  unsigned height = 1;
  unsigned bitsPerPixel = 24;
  unsigned descriptor = 0;
  std::vector<uint8_t> id;
  std::vector<uint8_t> colorMap;  // as stored
  std::vector<uint8_t> pixels;    // as stored

  std::vector<uint8_t> file() const {
    Bytes b;
    b.u8(id.size()).u8(colorMapType).u8(imageType).u16(firstEntry).u16(colorMapLength).u8(entryBits);
    b.u16(0).u16(0).u16(width).u16(height).u8(bitsPerPixel).u8(descriptor);
    return b.append(id).append(colorMap).append(pixels).data();
  }
};

struct Decoded {
  SurfaceFormat format;
  std::vector<uint32_t> words;
  int left;  // bytes the stream still held after the surface
};

Decoded decode(const Tga& tga) {
  std::vector<uint8_t> file = tga.file();
  io::ByteArrayInputStream in = streamOf(file, "t.tga");
  ImageReader reader(&in, io::FILEFORMAT_TGA);
  Decoded d{reader.format(), readWords(reader), 0};
  d.left = in.available();
  return d;
}

TEST(TgaReader, ReadsEveryDepth) {
  Tga indexed;
  indexed.colorMapType = 1, indexed.imageType = 1, indexed.colorMapLength = 256, indexed.bitsPerPixel = 8;
  indexed.id = {'n', 'a', 'm', 'e'};
  for (int i = 0; i < 256; ++i) indexed.colorMap.insert(indexed.colorMap.end(), {uint8_t(i), 0x20, 0x30});
  indexed.pixels = {0x10, 0xFF};
  Decoded d = decode(indexed);
  EXPECT_EQ(SurfaceFormat::P8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF302010, 0xFF3020FF));

  Tga grey;  // 8 bits without a colour map: grey levels
  grey.imageType = 3, grey.bitsPerPixel = 8;
  grey.pixels = {0x10, 0xFF};
  d = decode(grey);
  EXPECT_EQ(SurfaceFormat::L8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF101010, 0xFFFFFFFF));

  Tga r5;
  r5.bitsPerPixel = 16;
  r5.pixels = {0x00, 0xFC, 0x1F, 0x00};  // the attribute bit 15 does not count
  d = decode(r5);
  EXPECT_EQ(SurfaceFormat::R5G5B5, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFFF80000, 0xFF0000F8));

  Tga r8;  // 5 pixels wide: rows of 15 bytes, no padding
  r8.width = 5;
  r8.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  d = decode(r8);
  EXPECT_EQ(SurfaceFormat::R8G8B8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A, 0xFF0F0E0D));
  EXPECT_EQ(0, d.left);

  Tga a8;
  a8.bitsPerPixel = 32;
  a8.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0x00};
  d = decode(a8);
  EXPECT_EQ(SurfaceFormat::A8R8G8B8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0x80030201, 0x00060504));
}

TEST(TgaReader, DescriptorBit5PutsTheFirstStoredRowOnTop) {
  Tga tga;
  tga.width = 1, tga.height = 2;
  tga.pixels = {1, 1, 1, 2, 2, 2};
  EXPECT_THAT(decode(tga).words, ElementsAre(0xFF020202, 0xFF010101));
  tga.descriptor = 0x20;
  EXPECT_THAT(decode(tga).words, ElementsAre(0xFF010101, 0xFF020202));
}

TEST(TgaReader, DecodesRunLengthPackets) {
  Tga tga;
  tga.imageType = 10, tga.descriptor = 0x20, tga.width = 4, tga.height = 2;
  // A run of 4 equal pixels; then a raw packet of 3 and a run of 1.
  tga.pixels = {0x83, 1, 1, 1, 0x02, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0x80, 5, 5, 5};
  Decoded d = decode(tga);
  EXPECT_EQ(SurfaceFormat::R8G8B8, d.format.type());
  EXPECT_THAT(d.words, ElementsAre(0xFF010101, 0xFF010101, 0xFF010101, 0xFF010101, 0xFF020202, 0xFF030303,
                                   0xFF040404, 0xFF050505));
  EXPECT_EQ(0, d.left);
}

TEST(TgaReader, EveryImageTypeAbove8IsRunLength) {
  // The same packets under the colour-mapped (9), true-colour (10) and grey (11) run-length types,
  // 8-bit indices read as they are stored; the raw types 1 to 3 take the bytes as pixels.
  const std::vector<uint8_t> packets = {0x82, 5, 0x01, 6, 7};
  const std::vector<uint8_t> expected = {5, 5, 5, 6, 7};
  for (unsigned type : {9u, 10u, 11u, 1u, 2u, 3u}) {
    Tga tga;
    tga.imageType = type, tga.width = 5, tga.bitsPerPixel = 8;
    tga.colorMapType = 1, tga.colorMapLength = 8, tga.entryBits = 24;
    tga.colorMap.assign(24, 0);
    tga.pixels = packets;
    if (type < 9) tga.pixels.resize(5);
    std::vector<uint8_t> file = tga.file();
    io::ByteArrayInputStream in = streamOf(file, "t.tga");
    ImageReader reader(&in, io::FILEFORMAT_TGA);
    std::vector<uint8_t> indices = imgtest::readBytes(reader, SurfaceFormat::P8);
    if (type < 9)
      EXPECT_EQ(std::vector<uint8_t>(packets.begin(), packets.begin() + 5), indices) << type;
    else
      EXPECT_EQ(expected, indices) << type;
    EXPECT_EQ(0, in.available()) << type;
  }
}

TEST(TgaReader, PacketsEndWithTheirRow) {
  // 10 pixels coded as two runs of 8: the rest of the second run is dropped. The next row begins
  // with a packet of its own: a run of 8 and a raw packet of 4 whose last 2 pixels are read and dropped.
  Tga tga;
  tga.imageType = 10, tga.descriptor = 0x20, tga.width = 10, tga.height = 2, tga.bitsPerPixel = 8;
  tga.colorMapType = 1, tga.colorMapLength = 8, tga.entryBits = 32;
  for (uint8_t i = 0; i < 8; ++i) tga.colorMap.insert(tga.colorMap.end(), {i, i, i, 0xFF});
  tga.pixels = {0x87, 1, 0x87, 2, 0x87, 3, 0x03, 4, 5, 6, 7};
  Decoded d = decode(tga);
  std::vector<uint32_t> expected(8, 0xFF010101);
  expected.insert(expected.end(), 2, 0xFF020202);
  expected.insert(expected.end(), 8, 0xFF030303);
  expected.insert(expected.end(), {0xFF040404, 0xFF050505});
  EXPECT_EQ(expected, d.words);
  EXPECT_EQ(0, d.left);

  // Packets of 128 pixels on rows of 3: a run and a raw packet each cross the row's end by 125
  // pixels; the raw packet's dropped pixels are read, so the next row starts at its own packet.
  Tga wide;
  wide.imageType = 10, wide.descriptor = 0x20, wide.width = 3, wide.height = 3, wide.bitsPerPixel = 8;
  wide.colorMapType = 1, wide.colorMapLength = 8, wide.entryBits = 32;
  for (uint8_t i = 0; i < 8; ++i) wide.colorMap.insert(wide.colorMap.end(), {i, i, i, 0xFF});
  wide.pixels = {0xFF, 1, 0x7F};
  for (int i = 0; i < 128; ++i) wide.pixels.push_back(i < 3 ? 2 + i : 7);
  wide.pixels.insert(wide.pixels.end(), {0x02, 5, 6, 7});
  d = decode(wide);
  EXPECT_EQ(std::vector<uint32_t>({0xFF010101, 0xFF010101, 0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404,
                                   0xFF050505, 0xFF060606, 0xFF070707}),
            d.words);
  EXPECT_EQ(0, d.left);
}

// A colour map's entries are pixels of their depth, held in that format: 8-bit ones grey levels, 16-bit ones
// five bits a channel, 32-bit ones with their alpha.
TEST(TgaReader, ColorMapEntriesReadAsTheirDepthSays) {
  const struct {
    unsigned entryBits;
    std::vector<uint8_t> entries;  // two, as stored
    SurfaceFormat held;
    std::vector<uint32_t> words;
  } cases[] = {
      {8, {0x40, 0xFF}, SurfaceFormat::L8, {0xFF404040, 0xFFFFFFFF}},
      {16, {0x00, 0x7C, 0x1F, 0x00}, SurfaceFormat::R5G5B5, {0xFFF80000, 0xFF0000F8}},
      {24, {0x00, 0x00, 0xFF, 0x30, 0x20, 0x10}, SurfaceFormat::R8G8B8, {0xFFFF0000, 0xFF102030}},
      {32,
       {0x00, 0x00, 0xFF, 0xFF, 0x30, 0x20, 0x10, 0x00},
       SurfaceFormat::A8R8G8B8,
       {0xFFFF0000, 0x00102030}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entryBits);
    Tga tga;
    tga.colorMapType = 1, tga.imageType = 1, tga.bitsPerPixel = 8, tga.entryBits = c.entryBits;
    tga.colorMapLength = 2, tga.colorMap = c.entries, tga.pixels = {0, 1};
    std::vector<uint8_t> file = tga.file();
    io::ByteArrayInputStream in = streamOf(file, "t.tga");
    ImageReader reader(&in, io::FILEFORMAT_TGA);
    EXPECT_EQ(SurfaceFormat::P8, reader.format().type());
    EXPECT_EQ(c.held.type(), reader.colorMapFormat().type());
    EXPECT_EQ(c.words, readWords(reader));
  }
}

TEST(TgaReader, ColorMapEntriesComeOutRedGreenBlueAlpha) {
  // Entries in memory order of X8B8G8R8 / A8B8G8R8: 3-byte ones get a zero fourth byte.
  uint8_t map[8];
  io::ByteArrayInputStream three(std::vector<uint8_t>{0x10, 0x20, 0x30}.data(), 3);
  ImageReader::readColorMap(&three, 3, 1, map);
  EXPECT_THAT(std::vector<uint8_t>(map, map + 4), ElementsAre(0x30, 0x20, 0x10, 0x00));
  io::ByteArrayInputStream four(std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40, 1, 2, 3, 4}.data(), 8);
  ImageReader::readColorMap(&four, 4, 2, map);
  EXPECT_THAT(std::vector<uint8_t>(map, map + 8), ElementsAre(0x30, 0x20, 0x10, 0x40, 3, 2, 1, 4));
}

TEST(TgaReader, RefusesBadHeaders) {
  auto error = [](const Tga& tga) { return headerError(tga.file(), io::FILEFORMAT_TGA, "t.tga"); };
  struct Case {
    const char* what;
    Tga tga;
    const char* message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, std::function<void(Tga&)> change, const char* message) {
    Tga tga;
    tga.pixels.assign(64, 0);
    change(tga);
    cases.push_back({what, tga, message});
  };
  add(
      "15-bit pixels", [](Tga& t) { t.bitsPerPixel = 15; }, "Invalid bits per pixel in t.tga");
  add(
      "colour map type 2", [](Tga& t) { t.colorMapType = 2; }, "Invalid bits per pixel in t.tga");
  add(
      "descriptor bit 6", [](Tga& t) { t.descriptor = 0x40; }, "Invalid bits per pixel in t.tga");
  add(
      "run-length at depth 0", [](Tga& t) { t.imageType = 10, t.bitsPerPixel = 0; },
      "RLE Targa (t.tga) not supported with 4-bit images");
  add(
      "colour map type without entries", [](Tga& t) { t.colorMapType = 1; },
      "Invalid color map type in t.tga");
  add(
      "300 entries", [](Tga& t) { t.colorMapLength = 300; }, "Invalid color map length in t.tga");
  add(
      "first entry 1", [](Tga& t) { t.colorMapLength = 2, t.firstEntry = 1; },
      "Invalid color map length in t.tga");
  // Depths without a format, or wider than the 4-byte pixel and colour-map buffers.
  add(
      "raw depth 0", [](Tga& t) { t.bitsPerPixel = 0; }, "Invalid bits per pixel in t.tga");
  add(
      "40-bit pixels", [](Tga& t) { t.bitsPerPixel = 40; }, "Invalid bits per pixel in t.tga");
  add(
      "64-bit run-length pixels", [](Tga& t) { t.imageType = 10, t.bitsPerPixel = 64; },
      "Invalid bits per pixel in t.tga");
  add(
      "40-bit entries", [](Tga& t) { t.colorMapLength = 2, t.entryBits = 40; },
      "Invalid bits per pixel in t.tga");
  add(
      "15-bit entries", [](Tga& t) { t.colorMapLength = 2, t.entryBits = 15; },
      "Invalid bits per pixel in t.tga");
  add(
      "short colour map", [](Tga& t) { t.colorMapLength = 256, t.pixels.clear(); },
      "Failed to read 768 bytes from t.tga");
  for (const Case& c : cases) EXPECT_EQ(c.message, error(c.tga)) << c.what;
}

TEST(TgaReader, RefusesSizesTheDataCannotHold) {
  Tga raw;
  raw.width = 3, raw.height = 2;
  raw.pixels.assign(9, 0);
  EXPECT_EQ("Failed to read 18 bytes from t.tga", headerError(raw.file(), io::FILEFORMAT_TGA, "t.tga"));

  // Run-length rows need at least one packet per 128 pixels: 3 packets of 4 bytes per row here.
  Tga rle;
  rle.imageType = 10, rle.width = 300, rle.height = 1000;
  rle.pixels.assign(100, 0);
  EXPECT_EQ("Failed to read 12000 bytes from t.tga", headerError(rle.file(), io::FILEFORMAT_TGA, "t.tga"));

  Tga huge;
  huge.width = 65535, huge.height = 65535;
  EXPECT_EQ("Image size 65535x65535 too large in t.tga",
            headerError(huge.file(), io::FILEFORMAT_TGA, "t.tga"));
}

TEST(TgaReader, RunLengthDataEndingEarlyFailsWhileReading) {
  Tga tga;
  tga.imageType = 10, tga.height = 2;
  tga.pixels = {0x01, 1, 1, 1, 2, 2, 2, 0x01};  // the second row's raw packet has no pixels
  std::vector<uint8_t> file = tga.file();
  io::ByteArrayInputStream in = streamOf(file, "t.tga");
  ImageReader reader(&in, io::FILEFORMAT_TGA);
  EXPECT_EQ("Failed to read 6 bytes from t.tga", messageOf<io::IOException>([&] { readWords(reader); }));
}

}  // namespace
