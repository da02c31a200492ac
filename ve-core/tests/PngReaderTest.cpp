/*
 * Encodes small images with libpng in memory, reads them back through ImageReader and compares the
 * format, bytes or colours. Png::encode() produces the file; decode() returns the surface in the
 * reader's own format, and decodeWords() returns it as 32-bit ARGB. The later tests cut, damage or
 * relabel an encoded file, or make its stream fail, and compare the message of the exception. The
 * expected bytes can be read straight from the input because PNG is lossless.
 */
#include "ImageTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>

using gr::SurfaceFormat;
using img::ImageReader;
using imgtest::headerError;
using imgtest::messageOf;
using imgtest::readBytes;
using imgtest::readWords;
using imgtest::streamOf;
using testing::ElementsAre;
using testing::StartsWith;

namespace {

// A PNG image to encode with libpng; pixels are rows as libpng takes them, packed without padding.
struct Png {
  // The defaults describe one 8-bit RGBA pixel, so a test sets just what differs.
  int width = 1;
  int height = 1;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;  // palette alphas
  bool transparentColor = false;
  png_color_16 transparent = {};
  // The size must match width, height, depth and channels: encode() divides it by the height to
  // get the row length, and libpng reads full rows from there.
  std::vector<uint8_t> pixels;

  std::vector<uint8_t> encode() const {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, a libpng error jumps back to this point with a nonzero value,
    // and the write structs are freed here instead of at the end.
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      ADD_FAILURE() << "libpng could not encode the test image";
      return out;
    }
    // Passes `out` as the I/O pointer, which append() fetches again to add the bytes. The null
    // stands for the flush callback.
    png_set_write_fn(png, &out, append, nullptr);
    png_set_check_for_invalid_index(png, 0);  // tests index past the palette on purpose
    png_set_IHDR(png, info, width, height, bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), palette.size());
    if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), transparency.size(), nullptr);
    if (transparentColor) png_set_tRNS(png, info, nullptr, 0, &transparent);
    // Writes the chunks that come before the image data, so the palette and transparency must be
    // set by now.
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first. The swap applies to the rows written after this
    // call.
    if (bitDepth == 16) png_set_swap(png);  // our 16-bit samples are little-endian
    std::vector<png_bytep> rows(height);
    size_t rowBytes = pixels.size() / height;
    // libpng asks for non-const row pointers, though it only reads the rows when writing an image.
    for (int y = 0; y < height; ++y) rows[y] = const_cast<uint8_t*>(pixels.data()) + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }

  static void append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
  }
};

std::vector<uint8_t> pattern(int count) {
  std::vector<uint8_t> bytes(count);
  // 37 is odd, so 256 steps run through all byte values. The second term shifts the next run: byte
  // 0 is 0 and byte 256 is 11, so misplaced data shows up even in large images.
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 8) * 11);
  return bytes;
}

struct Decoded {
  SurfaceFormat format;
  std::vector<uint8_t> bytes;  // the surface in its own format
};

Decoded decode(const std::vector<uint8_t>& file) {
  io::ByteArrayInputStream in = streamOf(file, "t.png");
  ImageReader reader(&in, io::FILEFORMAT_PNG);
  EXPECT_EQ(1, reader.mipLevels());
  // Both results are taken before return, while the local stream that the reader uses still
  // exists.
  return {reader.format(), readBytes(reader, reader.format())};
}

std::vector<uint32_t> decodeWords(const std::vector<uint8_t>& file) {
  io::ByteArrayInputStream in = streamOf(file, "t.png");
  ImageReader reader(&in, io::FILEFORMAT_PNG);
  return readWords(reader);
}

// Rewrites the size in the header chunk, with its checksum.
std::vector<uint8_t> withSize(std::vector<uint8_t> file, uint32_t width, uint32_t height) {
  // After the 8-byte signature come the chunk's length and type, 4 bytes each, which puts the
  // big-endian width at 16 and the height at 20.
  for (int i = 0; i < 4; ++i) {
    file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, and is stored at
  // 29. With a stale one the file would fail as damaged before its size mattered.
  uint32_t crc = crc32(0, file.data() + 12, 17);
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

TEST(PngReader, ColorTypesGiveTheirFormats) {
  struct Case {
    int colorType;
    int bitDepth;
    int channels;
    SurfaceFormat::SurfaceFormatType format;
  };
  const Case cases[] = {{PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, SurfaceFormat::A8B8G8R8},
                        {PNG_COLOR_TYPE_RGB, 8, 3, SurfaceFormat::B8G8R8},
                        {PNG_COLOR_TYPE_GRAY, 8, 1, SurfaceFormat::L8},
                        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, SurfaceFormat::A8L8}};
  for (const Case& c : cases) {
    // Width 5: rows of 20 and 15 bytes for the truecolour types, packed without padding.
    Png png;
    png.width = 5, png.height = 3, png.colorType = c.colorType, png.bitDepth = c.bitDepth;
    png.pixels = pattern(5 * 3 * c.channels);
    Decoded d = decode(png.encode());
    EXPECT_EQ(c.format, d.format.type());
    EXPECT_EQ(png.pixels, d.bytes) << d.format.toString();
  }
}

// Samples are given low byte first, so 0x01, 0x10 is 0x1001 and keeps 0x10. The low byte is cut
// off without rounding: 0x12FF gives 0x12, where scaling to the nearest value would give 0x13.
TEST(PngReader, SixteenBitSamplesKeepTheirHighBytes) {
  Png rgba;
  rgba.width = 2, rgba.bitDepth = 16;
  rgba.pixels = {0x01, 0x10, 0x02, 0x20, 0x03, 0x30, 0x04, 0x40,
                 0x05, 0x50, 0x06, 0x60, 0x07, 0x70, 0x08, 0x80};
  Decoded d = decode(rgba.encode());
  EXPECT_EQ(SurfaceFormat::A8B8G8R8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80));

  Png grey;
  grey.width = 3, grey.bitDepth = 16, grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.pixels = {0xFF, 0x12, 0x00, 0x34, 0x80, 0xFF};
  d = decode(grey.encode());
  EXPECT_EQ(SurfaceFormat::L8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0x12, 0x34, 0xFF));
}

TEST(PngReader, PaletteImagesKeepTheirIndices) {
  // Three colours; index 3 lies past the palette and shows the map's opaque white.
  Png png;
  png.width = 4, png.colorType = PNG_COLOR_TYPE_PALETTE;
  png.palette = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}};
  png.pixels = {0, 1, 2, 3};
  Decoded d = decode(png.encode());
  EXPECT_EQ(SurfaceFormat::P8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(decodeWords(png.encode()), ElementsAre(0xFF102030, 0xFF405060, 0xFF708090, 0xFFFFFFFF));

  // There are fewer alphas than colours here; the entries without one stay opaque.
  png.transparency = {0x00, 0x80};
  EXPECT_THAT(decodeWords(png.encode()), ElementsAre(0x00102030, 0x80405060, 0xFF708090, 0xFFFFFFFF));
}

TEST(PngReader, NarrowSamplesExpandToEightBits) {
  Png palette;
  palette.width = 2, palette.bitDepth = 4, palette.colorType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}};
  // Two 4-bit indices share the byte, high half first, so the pixels are entries 1 and 0. Unlike
  // 8-bit palette images, these come out as colours and not as indices.
  palette.pixels = {0x10};
  Decoded d = decode(palette.encode());
  EXPECT_EQ(SurfaceFormat::B8G8R8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0x40, 0x50, 0x60, 0x10, 0x20, 0x30));

  palette.transparency = {0x7F};
  d = decode(palette.encode());
  EXPECT_EQ(SurfaceFormat::A8B8G8R8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0x40, 0x50, 0x60, 0xFF, 0x10, 0x20, 0x30, 0x7F));

  Png grey;
  grey.width = 3, grey.bitDepth = 1, grey.colorType = PNG_COLOR_TYPE_GRAY;
  // 0xA0 starts with the bits 1, 0, 1, which are the three pixels; a set bit widens to 0xFF.
  grey.pixels = {0xA0};
  d = decode(grey.encode());
  EXPECT_EQ(SurfaceFormat::L8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0xFF, 0x00, 0xFF));
}

TEST(PngReader, TransparentColorBecomesAlpha) {
  Png grey;
  grey.width = 2, grey.colorType = PNG_COLOR_TYPE_GRAY;
  // Only an exact match turns transparent, so 0x41 stays opaque. In the RGB image below, a
  // difference in blue alone is enough to keep the pixel opaque.
  grey.transparentColor = true, grey.transparent.gray = 0x40;
  grey.pixels = {0x40, 0x41};
  Decoded d = decode(grey.encode());
  EXPECT_EQ(SurfaceFormat::A8L8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(0x40, 0x00, 0x41, 0xFF));

  Png rgb;
  rgb.width = 2, rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.transparentColor = true, rgb.transparent.red = 1, rgb.transparent.green = 2, rgb.transparent.blue = 3;
  rgb.pixels = {1, 2, 3, 1, 2, 4};
  d = decode(rgb.encode());
  EXPECT_EQ(SurfaceFormat::A8B8G8R8, d.format.type());
  EXPECT_THAT(d.bytes, ElementsAre(1, 2, 3, 0, 1, 2, 4, 0xFF));
}

TEST(PngReader, InterlacedImagesDecodeAlike) {
  Png png;
  // Neither side is a multiple of 8, so the interlaced image also covers passes that end in an
  // incomplete 8 x 8 tile.
  png.width = 13, png.height = 11;
  png.pixels = pattern(13 * 11 * 4);
  Decoded plain = decode(png.encode());
  png.interlaced = true;
  Decoded interlaced = decode(png.encode());
  EXPECT_EQ(png.pixels, plain.bytes);
  EXPECT_EQ(plain.bytes, interlaced.bytes);
}

TEST(PngReader, RefusesFilesWithoutTheSignature) {
  std::string text = "just some notes, not an image";
  std::vector<uint8_t> notes(text.begin(), text.end());
  EXPECT_EQ("png_check_sig failed while loading \"notes.png\". File is not png?",
            headerError(notes, io::FILEFORMAT_PNG, "notes.png"));
  // Three correct bytes are still too few for the 8-byte signature, and this has to be reported as
  // a wrong signature, not as a failed read.
  std::vector<uint8_t> tiny = {0x89, 'P', 'N'};
  EXPECT_EQ("png_check_sig failed while loading \"tiny.png\". File is not png?",
            headerError(tiny, io::FILEFORMAT_PNG, "tiny.png"));
}

TEST(PngReader, CorruptDataEndsTheRead) {
  Png png;
  png.width = 64, png.height = 64;
  png.pixels = pattern(64 * 64 * 4);
  std::vector<uint8_t> file = png.encode();

  // A file that ends early reports a failed read, while the damaged files below, which have their
  // full length, report a png error.
  std::vector<uint8_t> truncated(file.begin(), file.begin() + file.size() / 2);
  EXPECT_THAT(headerError(truncated, io::FILEFORMAT_PNG, "cut.png"), StartsWith("Failed to read "));

  std::vector<uint8_t> badChecksum = file;
  badChecksum[30] ^= 0xFF;  // inside the header chunk's checksum
  EXPECT_THAT(headerError(badChecksum, io::FILEFORMAT_PNG, "bad.png"),
              StartsWith("png error while loading \"bad.png\": "));

  std::vector<uint8_t> badData = file;
  // The image data begins at offset 41, so this overwrites compressed bytes and leaves the header
  // intact. The file must be at least 200 bytes long.
  for (size_t i = 60; i < 200; ++i) badData[i] = 0x55;
  EXPECT_THAT(headerError(badData, io::FILEFORMAT_PNG, "bad.png"),
              StartsWith("png error while loading \"bad.png\": "));
}

TEST(PngReader, StreamFailuresPassThroughUnchanged) {
  // A stream that gives the signature and then fails in a system call.
  class FailingStream : public io::ByteArrayInputStream {
   public:
    using io::ByteArrayInputStream::ByteArrayInputStream;
    int read(void* data, int size) override {
      // The first read delivers the signature, so the failure comes while libpng is reading. The
      // message must arrive without the "png error while loading" prefix.
      if (++m_reads > 1) throw io::IOException(lang::Format("disk gone"));
      return io::ByteArrayInputStream::read(data, size);
    }

   private:
    int m_reads = 0;
  };
  Png png;
  png.pixels = {1, 2, 3, 4};
  std::vector<uint8_t> file = png.encode();
  FailingStream in(file.data(), file.size());
  EXPECT_EQ("disk gone", messageOf<io::IOException>([&] { ImageReader reader(&in, io::FILEFORMAT_PNG); }));
}

TEST(PngReader, RefusesSizesTheDataCannotHold) {
  Png png;
  png.pixels = {1, 2, 3, 4};
  // The expected 62015 follows from deflate's best ratio of about 1032 to 1: 4000 * 4000 * 4 /
  // 1032, rounded down, is the least data such an image could need.
  std::vector<uint8_t> file = png.encode();
  // 4000 x 4000 RGBA is 6.4e7 bytes: more than deflate can pack into the few bytes left.
  EXPECT_EQ("Failed to read 62015 bytes from huge.png",
            headerError(withSize(file, 4000, 4000), io::FILEFORMAT_PNG, "huge.png"));
  // Above 4096 x 4096 pixels an image is refused whatever the file holds.
  EXPECT_EQ("Image size 4097x4096 too large in huge.png",
            headerError(withSize(file, 4097, 4096), io::FILEFORMAT_PNG, "huge.png"));
  // 70000 * 70000 is 4.9e9, more than 32 bits hold, and it must still be refused with both sides
  // reported correctly.
  EXPECT_EQ("Image size 70000x70000 too large in huge.png",
            headerError(withSize(file, 70000, 70000), io::FILEFORMAT_PNG, "huge.png"));
}

}  // namespace
