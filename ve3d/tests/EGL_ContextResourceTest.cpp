/*
 * Checks what the context makes from files and plain requests: shaders, pooled primitives,
 * textures, images and palettes, with the format each picture is turned into and the statistics
 * kept. Picture tests write a file with testimages, load it through createImage, draw it, present,
 * and compare the screen with colours worked out separately. Failed loads are judged by their
 * exception, and several tests also check that the context's texture list is empty afterwards.
 * Some tests replace the driver's extension string or force software ETC1 decoding to reach both
 * the native and the converted path.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"
#include "IoTestSupport.h"
#include "TestImages.h"

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/PVRTCDecoder.h>
#include <gr/Palette.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Shader.h>
#include <gr/ogles/EGL_Texture.h>
#include <io/IOException.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

namespace {

using gr::SurfaceFormat;
using testing::ElementsAre;

const char* ETC1_EXTENSION = "GL_OES_compressed_ETC1_RGB8_texture";

class EGL_ContextResourceTest : public GlContextTest {
 protected:
  // The switch is global, not part of the context, so it must be off again before the next test.
  ~EGL_ContextResourceTest() override { gr::setSoftwareETC1Forced(false); }
};

TEST_F(EGL_ContextResourceTest, ShadersAreClonesOfTheTemplateNamedByTheBaseName) {
  const std::pair<const char*, int> templates[] = {
      {"unlit-plain", 0x1000},   {"unlit-tex", 0x4000},          {"unlit-tex-alpha", 0xC000},
      {"diff-plain", 0x3000},    {"diff-tex", 0x6000},           {"diff-tex-alpha", 0xB000},
      {"sprite", 0x1C000},       {"sprite-alpha", 0x1C000},      {"sprite-straightalpha", 0x1C000},
      {"sprite-plain", 0x19000}, {"sprite-alphaplain", 0x19000}, {"lines-debug", 0x9000}};
  for (const auto& t : templates) {
    // Folder and suffix are stripped before the lookup. The 7 passed in does not show up in
    // flags(): those are the template's own.
    lang::Ptr<gr::Shader> shader = context->createShader(lang::String("shaders/") + t.first + ".fx", 7);
    EXPECT_EQ(lang::String(t.first), shader->name());
    EXPECT_EQ(t.second, static_cast<gr::EGL_Shader*>(shader.get())->flags()) << t.first;
  }
  // The message quotes the name as given, not the stripped one; failureOf hands back the text of
  // the expected exception.
  EXPECT_EQ("Shader template shaders/sprite-glow.fx not found", iotest::failureOf<gr::GraphicsException>([&] {
              context->createShader("shaders/sprite-glow.fx", 0);
            }));
}

TEST_F(EGL_ContextResourceTest, DynamicPrimitivesArePooledInStepsOf32) {
  gr::VertexFormat format;
  format.addPosition(gr::VertexFormat::FLOAT3);
  // Counts are rounded up to a multiple of 32: 10 becomes 32, 33 becomes 64, and 0 stays 0. A
  // request for 30 still fits and gets the same object, so data written for the first request must
  // not be expected to last.
  gr::Primitive* first = context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 10, 0);
  EXPECT_EQ(32, first->vertices());
  EXPECT_EQ(0, first->indices());
  EXPECT_EQ(first, context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 30, 0));
  gr::Primitive* second = context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 33, 0);
  EXPECT_EQ(64, second->vertices());
  // The primitive type has to match too: 2 vertices would fit into the first one, but that is a
  // triangle list.
  EXPECT_NE(first, context->getDynamicPrimitive(gr::Primitive::PRIM_LINE_LIST, format, 2, 0));
  EXPECT_EQ(32, context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 3, 12)->indices());
}

TEST_F(EGL_ContextResourceTest, TexturesAreConvertedCountedAndListed) {
  gr::Texture* texture = context->createTexture(64, 64, 0, SurfaceFormat::A8R8G8B8, nullptr, 2);
  {
    // The smart pointer holds the only reference, so the end of the block destroys the texture.
    lang::Ptr<gr::Texture> held = texture;
    EXPECT_EQ(SurfaceFormat::A8B8G8R8, texture->format().type());
    EXPECT_EQ(1, context->statistics.allocatedTextures);
    EXPECT_EQ(16384, context->statistics.allocatedTextureMemory);
    ASSERT_EQ(1, context->textures().size());
    EXPECT_EQ(texture, static_cast<gr::Texture*>(context->textures()[0]));
  }
  EXPECT_TRUE(context->textures().isEmpty());
  // The counter tells how many textures were made, not how many live: the list is empty, yet the
  // count stays at 1.
  EXPECT_EQ(1, context->statistics.allocatedTextures);
}

TEST_F(EGL_ContextResourceTest, ImagesCountThemselvesAndTheirTextures) {
  lang::Ptr<gr::Image> image = context->createImage(100, 60, 0, SurfaceFormat::R8G8B8, nullptr);
  EXPECT_EQ(SurfaceFormat::B8G8R8, image->format().type());
  EXPECT_EQ(128, image->getTexture()->width());
  EXPECT_EQ(64, image->getTexture()->height());
  const gr::Context::Statistics& s = context->statistics;
  EXPECT_EQ(1, s.allocatedImages);
  // The image counts its own size, 100 * 60 * 3 = 18000; its texture has sides rounded up to
  // powers of two, 128 * 64 * 3 = 24576.
  EXPECT_EQ(18000, s.allocatedImageMemory);
  EXPECT_EQ(1, s.allocatedTextures);
  EXPECT_EQ(24576, s.allocatedTextureMemory);
}

TEST_F(EGL_ContextResourceTest, CompatibleFormats) {
  gr::GlFunctions driver = gr::gl();
  // Static because the lambda below has to turn into a plain function pointer and so cannot
  // capture a local; it returns whatever string is current at the call.
  static const char* s_extensions;
  driver.getString = [](GLenum) { return reinterpret_cast<const GLubyte*>(s_extensions); };
  ScopedGlFunctions scoped(driver);
  // An extension counts only as a whole word: a longer name that contains it does not match, and
  // the search has to go on behind such a false hit. As an example of keeping every bit, A8R3G2B3
  // needs 8 bits of alpha, which neither R4G4B4A4 nor R5G5B5A1 offers, so it takes A8B8G8R8
  // although its colours would fit into 4 bits.
  const struct {
    const char* extensions;
    SurfaceFormat::SurfaceFormatType requested;
    SurfaceFormat::SurfaceFormatType result;
  } cases[] = {
      {"", SurfaceFormat::R8G8B8, SurfaceFormat::B8G8R8},
      {"", SurfaceFormat::A8R8G8B8, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::P4, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::P8, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::R5G6B5, SurfaceFormat::R5G6B5},
      {"", SurfaceFormat::L8, SurfaceFormat::L8},
      // Formats GL lacks: the smallest one it takes that keeps every channel bit.
      {"", SurfaceFormat::X8R8G8B8, SurfaceFormat::B8G8R8},
      {"", SurfaceFormat::R5G5B5, SurfaceFormat::R5G6B5},
      {"", SurfaceFormat::X4R4G4B4, SurfaceFormat::R5G6B5},
      {"", SurfaceFormat::A4B4G4R4, SurfaceFormat::R4G4B4A4},
      {"", SurfaceFormat::A1R5G5B5, SurfaceFormat::R5G5B5A1},
      {"", SurfaceFormat::A8R3G2B3, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::R6G6B6, SurfaceFormat::B8G8R8},
      {"", SurfaceFormat::A8, SurfaceFormat::A8L8},
      {"", SurfaceFormat::G16R16F, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::DXT1, SurfaceFormat::A8B8G8R8},
      {"", SurfaceFormat::D16, SurfaceFormat::D16},
      {"GL_A GL_OES_compressed_ETC1_RGB8_texture", SurfaceFormat::ETC1_RGB_4BPP,
       SurfaceFormat::ETC1_RGB_4BPP},
      {"GL_OES_compressed_ETC1_RGB8_texture GL_B", SurfaceFormat::ETC1_RGB_4BPP,
       SurfaceFormat::ETC1_RGB_4BPP},
      {"GL_OES_compressed_ETC1_RGB8_texture_x GL_B", SurfaceFormat::ETC1_RGB_4BPP, SurfaceFormat::R5G6B5},
      {"xGL_OES_compressed_ETC1_RGB8_texture GL_OES_compressed_ETC1_RGB8_texture",
       SurfaceFormat::ETC1_RGB_4BPP, SurfaceFormat::ETC1_RGB_4BPP},
      {"", SurfaceFormat::RGBA_PVRTC_GL_4BPP, SurfaceFormat::A8B8G8R8},
      {"GL_IMG_texture_compression_pvrtc", SurfaceFormat::RGB_PVRTC_GL_2BPP,
       SurfaceFormat::RGB_PVRTC_GL_2BPP},
  };
  for (const auto& c : cases) {
    // The string changes from case to case, so the conversion has to ask for it anew each time.
    s_extensions = c.extensions;
    EXPECT_EQ(c.result, gr::convertToCompatibleSurfaceFormat(c.requested).type())
        << SurfaceFormat(c.requested).toString() << " with \"" << c.extensions << '"';
  }
  s_extensions = ETC1_EXTENSION;
  // The forced switch wins although the driver lists the extension.
  gr::setSoftwareETC1Forced(true);
  EXPECT_EQ(SurfaceFormat::R5G6B5, gr::convertToCompatibleSurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP).type());
}

// One ETC1 block of one colour (individual mode, the smallest modifier added to each channel).
void appendEtc1Block(std::vector<uint8_t>& data, uint8_t red, uint8_t green, uint8_t blue) {
  // Each colour byte holds a 4-bit value for either half of the block, so equal nibbles give the
  // whole block one colour. The zero bytes pick the modifier +2 for every pixel: 0x00 becomes 2,
  // while 0xFF is clamped at 255. Hence the 02 in the colours expected on the screen.
  data.insert(data.end(), {red, green, blue, 0, 0, 0, 0, 0});
}

// 8x8 pixels are four 4x4 blocks stored row by row: red and green on top, blue and yellow below.
std::string writeEtc1Quadrants() {
  std::vector<uint8_t> blocks;
  appendEtc1Block(blocks, 0xFF, 0x00, 0x00);
  appendEtc1Block(blocks, 0x00, 0xFF, 0x00);
  appendEtc1Block(blocks, 0x00, 0x00, 0xFF);
  appendEtc1Block(blocks, 0xFF, 0xFF, 0x00);
  return testimages::writePvr("quadrants-etc1.pvr", 8, 8, 0x36, 1, blocks);
}

// ETC1 files draw the same whether the driver decodes them or the back end does.
TEST_F(EGL_ContextResourceTest, Etc1ImagesDrawWithAndWithoutTheDriversDecoder) {
  std::string path = writeEtc1Quadrants();
  for (bool software : {false, true}) {
    // Must come before createImage, which settles the format while it loads.
    gr::setSoftwareETC1Forced(software);
    GlCallRecorder recorder;
    lang::Ptr<gr::Image> image = context->createImage(path.c_str());
    EXPECT_EQ(software ? SurfaceFormat::R5G6B5 : SurfaceFormat::ETC1_RGB_4BPP, image->format().type());
    EXPECT_EQ(software ? 0 : 1, recorder.count("compressedTexImage2D"));
    context->clear(0xFF000000, true, false, false);
    image->draw(context, 0, 0, 0, 0, 8, 8, 8, 8);
    context->present();
    // R5G6B5 keeps 5 or 6 bits a channel, so a 2 turns into 0 there; the tolerance of 4 accepts
    // both paths.
    const uint32_t quadrants[4] = {0xFFFF0202, 0xFF02FF02, 0xFF0202FF, 0xFFFFFF02};
    EXPECT_TRUE(screenShows(
        [&](int x, int y) { return x < 8 && y < 8 ? quadrants[(y >= 4) * 2 + (x >= 4)] : 0xFF000000u; }, 4))
        << (software ? "software" : "driver");
  }
}

// The driver has no PVRTC: the back end decodes it into A8B8G8R8.
TEST_F(EGL_ContextResourceTest, PvrtcImagesAreDecodedInSoftware) {
  // 64 pixels of 4 bits are 32 bytes. The fixed seed gives the same noise on each run.
  std::vector<uint8_t> blocks(32);
  std::mt19937 random(7);
  for (uint8_t& b : blocks) b = uint8_t(random());
  std::string path = testimages::writePvr("noise.pvr", 8, 8, 0x19 | 0x8000, 1, blocks);
  std::vector<uint32_t> decoded(64);
  // The decoder itself supplies the expected pixels, so this test covers the way from file to
  // screen and not the decoding.
  ASSERT_TRUE(gr::decodePVRTCToA8B8G8R8(blocks.data(), 8, 8, false, decoded.data()));

  lang::Ptr<gr::Image> image = context->createImage(path.c_str());
  EXPECT_EQ(SurfaceFormat::A8B8G8R8, image->format().type());
  // Premultiplied blending over transparent black leaves the source as it is.
  context->clear(0x00000000, true, false, false);
  image->draw(context, 0, 0, 0, 0, 8, 8, 8, 8);
  context->present();
  EXPECT_TRUE(screenShows(
      [&](int x, int y) {
        // The decoder's A8B8G8R8 words as 0xAARRGGBB.
        return x < 8 && y < 8 ? toABGR(decoded[size_t(y) * 8 + x]) : 0u;
      },
      1));
}

// PVRTC blocks have a layout only on power-of-two sides.
TEST_F(EGL_ContextResourceTest, PvrtcOfOtherSizesIsRefused) {
  // 12 * 12 pixels of 4 bits make 72 bytes, so the file is complete and its sides alone are the
  // reason for the refusal.
  std::string path = testimages::writePvr("odd.pvr", 12, 12, 0x19, 1, std::vector<uint8_t>(72));
  EXPECT_EQ("Cannot decode PVRTC image of 12x12",
            iotest::failureOf<gr::GraphicsException>([&] { context->createImage(path.c_str()); }));
  EXPECT_TRUE(context->textures().isEmpty());
}

std::vector<uint8_t> mipChainOf8x8() {
  std::vector<uint8_t> data;
  // resize keeps the levels already there and fills just the new one: 256 bytes of 128, 64 of 64,
  // 16 of 32 and 4 of 16.
  for (int side = 8; side >= 1; side /= 2)
    data.resize(data.size() + size_t(side) * side * 4, uint8_t(side * 16));
  return data;
}

TEST_F(EGL_ContextResourceTest, FileTexturesUploadEveryLevel) {
  std::string path = testimages::writePvr("chain.pvr", 8, 8, 0x12, 4, mipChainOf8x8());
  GlCallRecorder recorder;
  lang::Ptr<gr::Texture> texture = context->createTexture(path.c_str());
  EXPECT_EQ(lang::String(path.c_str()), texture->getName());
  std::vector<double> levelWidths;
  // Argument 4 of glTexSubImage2D is the width, after target, level, x and y offset.
  for (const GlCall& call : recorder.calls("texSubImage2D")) levelWidths.push_back(call.args[4]);
  EXPECT_THAT(levelWidths, ElementsAre(8, 4, 2, 1));
  // A chain of levels needs a minification filter that uses mipmaps; with a plain one the smaller
  // levels would be uploaded but not sampled.
  EXPECT_THAT(recorder.calls("texParameteri")[0],
              GlCall({"texParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}}));
  EXPECT_EQ(1, context->statistics.allocatedTextures);
  EXPECT_EQ(256 + 64 + 16 + 4, context->statistics.allocatedTextureMemory);

  lang::Ptr<gr::Image> image = context->createImage(path.c_str());
  EXPECT_EQ(lang::String(path.c_str()), image->getTexture()->getName());
  // The image keeps the chain as well, so its memory is the sum of the four levels, 340 bytes, not
  // 256.
  EXPECT_EQ(256 + 64 + 16 + 4, context->statistics.allocatedImageMemory);
}

// Red, green and blue quadrants and a transparent one: every channel all or nothing, which every format
// keeps.
const uint32_t FOUR_COLORS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000};

// What a pixel of argb shows once stored in format: the channels the format reads back, at full scale (the
// driver widens n bits to 8 by repeating them, the file readers by shifting).
uint32_t storedColor(SurfaceFormat format, uint32_t argb) {
  // The buffer leaves room for wide pixels, and starting from zero keeps bits that the format does
  // not write at 0.
  uint8_t stored[16] = {};
  format.copyPixels(stored, {}, nullptr, SurfaceFormat::A8R8G8B8, &argb, {}, nullptr, 1);
  uint32_t readBack = 0;
  SurfaceFormat(SurfaceFormat::A8R8G8B8).copyPixels(&readBack, {}, nullptr, format, stored, {}, nullptr, 1);
  uint32_t fullScale = 0;
  // Anything that survived counts as full: red of R5G5B5 comes back by shifting as 31 * 8 = 0xF8
  // and is raised to 0xFF; a channel read as 0 stays 0.
  for (int shift = 0; shift < 32; shift += 8)
    if (readBack >> shift & 0xFF) fullScale |= 0xFFu << shift;
  return fullScale;
}

// A picture file of FOUR_COLORS quadrants and the format of the colours it stores.
struct StoredPicture {
  std::string label;
  std::function<std::string(const std::string& name, const std::vector<uint32_t>& pixels)> write;
  SurfaceFormat colors;
};

std::vector<StoredPicture> everyStoredFormat() {
  using testimages::storedPixels;
  std::vector<StoredPicture> pictures;
  auto bmp = [](SurfaceFormat stored) {
    // The returned closure outlives this call, so it has to copy stored; a reference would dangle.
    // Rows of 6 pixels also bring in the padding: 18 bytes at 24 bits are padded to 20 in BMP.
    return [=](const std::string& name, const std::vector<uint32_t>& pixels) {
      return testimages::writeBmp(name + ".bmp", 6, 6, pixels, stored);
    };
  };
  auto tga = [](SurfaceFormat stored, SurfaceFormat entries = SurfaceFormat::R8G8B8) {
    return [=](const std::string& name, const std::vector<uint32_t>& pixels) {
      return testimages::writeTga(name + ".tga", 6, 6, pixels, stored, entries);
    };
  };
  // Colour maps of BMP files hold no alpha; 32-bit BMP pixels keep theirs in a byte nobody reads.
  for (SurfaceFormat stored : {SurfaceFormat::P4, SurfaceFormat::P8})
    pictures.push_back({"BMP " + std::string(stored.toString()), bmp(stored), SurfaceFormat::X8B8G8R8});
  pictures.push_back({"BMP R5G5B5", bmp(SurfaceFormat::R5G5B5), SurfaceFormat::R5G5B5});
  pictures.push_back({"BMP R8G8B8", bmp(SurfaceFormat::R8G8B8), SurfaceFormat::R8G8B8});
  pictures.push_back({"BMP X8R8G8B8", bmp(SurfaceFormat::A8R8G8B8), SurfaceFormat::X8R8G8B8});
  // A TGA colour map's entries are pixels of their depth: 16-bit ones without alpha, 32-bit ones with it.
  for (SurfaceFormat entries : {SurfaceFormat::R5G5B5, SurfaceFormat::R8G8B8, SurfaceFormat::A8R8G8B8})
    pictures.push_back(
        {"TGA P8 of " + std::string(entries.toString()), tga(SurfaceFormat::P8, entries), entries});
  for (SurfaceFormat stored :
       {SurfaceFormat::L8, SurfaceFormat::R5G5B5, SurfaceFormat::R8G8B8, SurfaceFormat::A8R8G8B8})
    pictures.push_back({"TGA " + std::string(stored.toString()), tga(stored), stored});
  pictures.push_back({"PNG RGBA",
                      [](const std::string& name, const std::vector<uint32_t>& pixels) {
                        return testimages::writePng(name + ".png", 6, 6, pixels);
                      },
                      SurfaceFormat::A8R8G8B8});
  pictures.push_back({"PNG palette",
                      [](const std::string& name, const std::vector<uint32_t>& pixels) {
                        return testimages::writePalettePng(name + ".png", 6, 6, pixels);
                      },
                      SurfaceFormat::A8R8G8B8});
  const std::pair<unsigned, SurfaceFormat> pvrTypes[] = {
      {0x10, SurfaceFormat::R4G4B4A4}, {0x11, SurfaceFormat::R5G5B5A1}, {0x12, SurfaceFormat::A8B8G8R8},
      {0x13, SurfaceFormat::R5G6B5},   {0x15, SurfaceFormat::B8G8R8},   {0x16, SurfaceFormat::L8},
      {0x17, SurfaceFormat::A8L8},     {0x1A, SurfaceFormat::A8R8G8B8}};
  // type refers into the local array, but the closure's [=] copies the pair, so it stays valid
  // after the array is gone.
  for (const auto& type : pvrTypes)
    pictures.push_back({"PVR " + std::string(type.second.toString()),
                        [=](const std::string& name, const std::vector<uint32_t>& pixels) {
                          return testimages::writePvr(name + ".pvr", 6, 6, type.first, 1,
                                                      storedPixels(pixels, type.second));
                        },
                        type.second});
  // NTX stores any format of whole bytes a pixel, as pixels or as colour-map entries of up to 4 bytes that
  // are not floats.
  for (int type = SurfaceFormat::R8G8B8; type < SurfaceFormat::D32; ++type) {
    const SurfaceFormat format(static_cast<SurfaceFormat::SurfaceFormatType>(type));
    const int bits = format.bitsPerPixel();
    if (format.isPaletted() || format.isCompressed() || bits % 8 != 0) continue;
    for (bool indexed : {false, true}) {
      if (indexed && (bits > 32 || format.isFloat())) continue;
      pictures.push_back({std::string("NTX ") + (indexed ? "indexed " : "") + format.toString(),
                          [=](const std::string& name, const std::vector<uint32_t>& pixels) {
                            return testimages::writeNtx(name + ".ntx", 6, 6, pixels, format, indexed);
                          },
                          format});
    }
  }
  return pictures;
}

// Every format a picture file can store draws in the colours it stores, whether GL takes it as it is or it is
// converted on the way.
TEST_F(EGL_ContextResourceTest, PicturesOfEveryStoredFormatDrawInTheirColors) {
  const std::vector<uint32_t> pixels = testimages::quadrants(6, 6, FOUR_COLORS);
  for (const StoredPicture& picture : everyStoredFormat()) {
    std::string name = picture.label;
    std::replace(name.begin(), name.end(), ' ', '-');
    lang::Ptr<gr::Image> image = context->createImage(picture.write(name, pixels).c_str());
    // Over transparent black the transparent quadrant stays 0, while a format without alpha shows
    // it as opaque black.
    context->clear(0x00000000, true, false, false);
    image->draw(context, 0, 0, 0, 0, 6, 6, 6, 6);
    context->present();
    // Channels narrower than 8 bits lose their low bits on the way, where the driver would repeat them.
    EXPECT_TRUE(screenShows(
        [&](int x, int y) {
          // A full 2-bit channel widened by shifting is 0xC0, 63 below 0xFF, which the tolerance
          // of 64 still accepts.
          return x < 6 && y < 6 ? storedColor(picture.colors, pixels[size_t(y) * 6 + x]) : 0u;
        },
        64))
        << picture.label << " drawn as " << image->format().toString();
  }
}

TEST_F(EGL_ContextResourceTest, PicturesWithoutColorsAreRefusedByName) {
  const std::vector<uint32_t> pixels = testimages::quadrants(6, 6, FOUR_COLORS);
  for (SurfaceFormat depth :
       {SurfaceFormat::D32, SurfaceFormat::D24, SurfaceFormat::D16, SurfaceFormat::D24S8}) {
    std::string path =
        testimages::writeNtx(std::string(depth.toString()) + ".ntx", 6, 6, pixels, depth, false);
    EXPECT_EQ("Cannot draw " + path + ": its pixels (" + depth.toString() + ") have no colours",
              iotest::failureOf<gr::GraphicsException>([&] { context->createImage(path.c_str()); }));
    EXPECT_THROW(context->createTexture(path.c_str()), gr::GraphicsException);
  }
  EXPECT_TRUE(context->textures().isEmpty());
}

TEST_F(EGL_ContextResourceTest, FailedLoadsGiveBackWhatTheyMade) {
  EXPECT_EQ("Failed to open no-such-file.png",
            iotest::failureOf<io::IOException>([&] { context->createTexture("no-such-file.png"); }));
  // A run-length TGA whose one packet promises more pixels than the file holds: only reading the pixels finds
  // it out.
  std::string path = testimages::workPath("truncated.tga");
  // 18 header bytes describe an 8x8 picture of 32 bits in run-length form. Packet byte 0x7F
  // announces 0x7F + 1 = 128 raw pixels, 512 bytes, and only 40 follow. The brace list keeps the
  // zero bytes, at which a string built from a literal would end.
  std::string tga({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 8, 0x7F});
  tga.resize(tga.size() + 8 * 5, '\x40');
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(path, std::ios::binary) << tga;
  EXPECT_THROW(context->createImage(path.c_str()), io::IOException);
  EXPECT_THROW(context->createTexture(path.c_str()), io::IOException);
  EXPECT_TRUE(context->textures().isEmpty());
  // The image whose load failed stays counted, although its texture is gone from the list.
  EXPECT_EQ(1, context->statistics.allocatedImages);
}

TEST_F(EGL_ContextResourceTest, PalettesConvertEntriesInAndOut) {
  lang::Ptr<gr::Palette> palette = context->createPalette(4);
  EXPECT_EQ(4, palette->entries());
  // R8G8B8 lies in memory blue first: 0x30, 0x20, 0x10 reads as 0x102030. The format has no alpha,
  // so the entries become opaque.
  const uint8_t bgr[2][3] = {{0x30, 0x20, 0x10}, {0x60, 0x50, 0x40}};
  palette->setEntries(2, bgr, SurfaceFormat::R8G8B8, 2);
  uint32_t argb[2] = {};
  palette->getEntries(2, argb, SurfaceFormat::A8R8G8B8, 2);
  EXPECT_EQ(0xFF102030u, argb[0]);
  EXPECT_EQ(0xFF405060u, argb[1]);
  // Entries past the palette's end are neither written nor read.
  uint32_t beyond[3] = {1, 2, 3};
  // Entry 3 is the last, so of three values just the first is stored and read back; entries 4 and
  // 5 do not exist.
  palette->setEntries(3, beyond, SurfaceFormat::A8R8G8B8, 3);
  palette->getEntries(3, beyond, SurfaceFormat::A8R8G8B8, 3);
  EXPECT_EQ(1u, beyond[0]);
  EXPECT_EQ(2u, beyond[1]);
  EXPECT_EQ(3u, beyond[2]);
}

TEST_F(EGL_ContextResourceTest, CubeTexturesAreNotSupported) {
  // The refusal is about support, not about opening a file of that name.
  EXPECT_EQ("Cube textures not supported",
            iotest::failureOf<gr::GraphicsException>([&] { context->createCubeTexture("sky.dds"); }));
}

}  // namespace
