/*
 * Checks drawing, text layout and picture coding by painting into small bitmaps and reading the
 * pixels back. Each test builds a BitmapContext, draws through its context and takes an Image with
 * makeImage(); pixel() and inkColumns() then look into the cairo surface behind that image. The
 * four-coloured picture from quarters() serves the coding, limit, resizing and cropping tests,
 * because each corner's colour tells where a pixel came from. Text is judged by measured sizes and
 * by where its ink falls, not by exact glyph pixels, which depend on the font.
 */
#include <host/ui/BitmapContext.h>
#include <host/ui/Image.h>
#include <host/ui/ImageCodec.h>
#include <host/ui/TextLayout.h>

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>

namespace {

using host::Rect;
using host::Size;
using host::ui::BitmapContext;
using host::ui::Color;
using host::ui::Font;
using host::ui::Image;
using host::ui::ImageCodec;
using host::ui::Ref;
using host::ui::TextAlignment;
using host::ui::TextLayout;

// The premultiplied 0xAARRGGBB pixel of image at (x, y).
uint32_t pixel(const Image& image, int x, int y) {
  // Cairo may still hold drawing back; the flush completes it before the memory is read directly.
  cairo_surface_flush(image.surface());
  const uint8_t* data = cairo_image_surface_get_data(image.surface());
  // The stride is in bytes and may include padding, so the row offset is applied to the byte
  // pointer before the cast to 32-bit pixels.
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image.surface()))[x];
}

// Compares the four 8-bit channels one by one, each with the full tolerance: at 12, 0x80 against
// 0x8c passes and 0x80 against 0x8d fails. The casts to int keep the difference from wrapping
// below zero.
bool near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

// The columns [first, last] holding any ink in image; first > last when there is none.
std::pair<int, int> inkColumns(const Image& image) {
  // Starting from opposite ends gives the empty result by itself: a blank image 100 pixels wide
  // returns {100, -1}.
  int first = image.pixelWidth(), last = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      // Any alpha above zero counts, so the faintest antialiased edge is included.
      if (pixel(image, x, y) >> 24) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  }
  return {first, last};
}

// A picture of four quarters: red, green, blue, half-transparent white.
Ref<Image> quarters(int size) {
  BitmapContext bitmap({float(size), float(size)});
  // Callers pass even sizes (114 and 40), which puts the borders on whole pixels and leaves no
  // blended column or row between the quarters.
  const float h = float(size) / 2;
  const Color colors[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
  const Rect rects[] = {{0, 0, h, h}, {h, 0, h, h}, {0, h, h, h}, {h, h, h, h}};
  for (int i = 0; i < 4; ++i) {
    bitmap.context().setFillColor(colors[i]);
    bitmap.context().fillRect(rects[i]);
  }
  return bitmap.makeImage();
}

TEST(DrawingTest, ContextStateIsSavedAndRestoredWithTheFillColourAndTransform) {
  BitmapContext bitmap({20, 20});
  host::ui::GraphicsContext& context = bitmap.context();
  EXPECT_FALSE(context.hasDrawn());
  context.setFillColor(Color{1, 0, 0, 1});
  // Saves the colour and the transform together; the single matching restore has to bring both
  // back.
  context.saveState();
  context.setFillColor(Color{0, 0, 1, 1});
  context.translate(10, 10);
  context.fillRect({0, 0, 5, 5});  // blue at (10, 10)
  context.restoreState();
  context.restoreState();  // unbalanced: ignored
  EXPECT_EQ(context.fillColor(), (Color{1, 0, 0, 1}));
  context.fillRect({0, 0, 5, 5});  // red at the origin again
  EXPECT_TRUE(context.hasDrawn());
  const Ref<Image> image = bitmap.makeImage();
  // Blue covers 10 to 15 on both axes and red 0 to 5, so (17, 17) lies outside both and stays
  // fully transparent.
  EXPECT_EQ(pixel(*image, 12, 12), 0xff0000ffu);
  EXPECT_EQ(pixel(*image, 2, 2), 0xffff0000u);
  EXPECT_EQ(pixel(*image, 17, 17), 0u);
}

TEST(DrawingTest, MeasuringAgreesWithDrawingAndWrapsAtWords) {
  const Font font = Font::systemFont(16);
  const Size line = TextLayout::measure("Stretchy label text", font);
  EXPECT_GT(line.width, 0);
  EXPECT_NEAR(line.height, font.lineHeight(), 0.01);
  EXPECT_GT(TextLayout::measure("Stretchy label text", Font::boldSystemFont(16)).width, line.width);
  // Wider than the text: one line; narrower: more lines of the same height.
  EXPECT_EQ(TextLayout::measure("Stretchy label text", font, line.width + 10).height, line.height);
  // At 0.6 of its one-line width the text cannot stay on one line, and it is expected to take
  // exactly two.
  const Size wrapped = TextLayout::measure("Stretchy label text", font, line.width * 0.6f);
  EXPECT_NEAR(wrapped.height, 2 * line.height, 0.5);
  EXPECT_LE(wrapped.width, line.width * 0.6f);
  // Drawing reports the size measured.
  BitmapContext bitmap({200, 100}, 2);
  const Size drawn = TextLayout::drawWrapped(bitmap.context(), "Stretchy label text",
                                             {0, 0, line.width * 0.6f, 100}, font, TextAlignment::LEFT);
  EXPECT_EQ(drawn, wrapped);
  EXPECT_EQ(TextLayout::measure("", font).width, 0);
}

TEST(DrawingTest, OneLineTextIsAlignedAndCutOffInsideItsRectangle) {
  const Font font = Font::systemFont(14);
  const float textWidth = TextLayout::measure("Menu", font).width;
  struct Case {
    TextAlignment alignment;
    float expectedLeft;  // where the ink starts, within a few pixels
  };
  const Case cases[] = {
      {TextAlignment::LEFT, 0},
      {TextAlignment::CENTER, (100 - textWidth) / 2},
      {TextAlignment::RIGHT, 100 - textWidth},
  };
  for (const Case& c : cases) {
    // A new bitmap for each case, so ink from the previous alignment cannot move the first column.
    BitmapContext bitmap({100, 20});
    TextLayout::drawLine(bitmap.context(), "Menu", {0, 0, 100, 20}, font, c.alignment);
    EXPECT_NEAR(inkColumns(*bitmap.makeImage()).first, c.expectedLeft, 3) << int(c.alignment);
  }
  // Too long: cut off with an ellipsis, never drawn past the rectangle.
  BitmapContext bitmap({100, 20});
  // The rectangle starts at 10 and is 60 wide, so ink may appear only in columns 10 to 69.
  const Size drawn = TextLayout::drawLine(bitmap.context(), "A much longer title than fits", {10, 0, 60, 20},
                                          font, TextAlignment::LEFT);
  EXPECT_LE(drawn.width, 60);
  const auto ink = inkColumns(*bitmap.makeImage());
  EXPECT_GE(ink.first, 10);
  EXPECT_LT(ink.second, 70);
}

TEST(DrawingTest, ShrinkingLinesStopAtTheMinimumSize) {
  const Font font = Font::boldSystemFont(20);
  BitmapContext bitmap({300, 40});
  // The return value is the font size used; a text that already fits keeps its 20.
  EXPECT_EQ(TextLayout::drawShrinkingLine(bitmap.context(), "Short", {0, 0, 300, 40}, font, 10), 20);
  const float fitted =
      TextLayout::drawShrinkingLine(bitmap.context(), "Somewhat longer", {0, 0, 120, 40}, font, 8);
  EXPECT_LT(fitted, 20);
  EXPECT_GE(fitted, 8);
  EXPECT_LE(TextLayout::measure("Somewhat longer", font.withSize(fitted)).width, 120);
  // Half a point more would overflow, so a fitted size that is merely small enough does not pass.
  EXPECT_GT(TextLayout::measure("Somewhat longer", font.withSize(fitted + 0.5f)).width,
            120);  // the largest that fits
  // This text does not fit in 40 even at 12, so the minimum is returned and shrinking goes no
  // further.
  EXPECT_EQ(TextLayout::drawShrinkingLine(bitmap.context(), "Far too long for this at all", {0, 0, 40, 40},
                                          font, 12),
            12);
}

TEST(DrawingTest, ImagesRoundTripThroughPngAndJpegAndBadBytesGiveNothing) {
  const Ref<Image> original = quarters(114);
  EXPECT_EQ(original->size(), (Size{114, 114}));
  const std::vector<uint8_t> png = original->pngData();
  const Ref<Image> fromPng = Image::fromData(png);
  ASSERT_TRUE(fromPng);
  EXPECT_EQ(fromPng->size(), (Size{114, 114}));  // decoded images are one pixel per point
  // The borders are at 57, so 10 and 100 give one sample in each quarter. PNG is lossless, so even
  // the half-transparent one must match exactly.
  for (const auto& [x, y] : {std::pair{10, 10}, {100, 10}, {10, 100}, {100, 100}})
    EXPECT_EQ(pixel(*fromPng, x, y), pixel(*original, x, y)) << x << "," << y;

  const std::vector<uint8_t> jpeg = original->jpegData(0.8f);
  const Ref<Image> fromJpeg = Image::fromData(jpeg);
  ASSERT_TRUE(fromJpeg);
  EXPECT_EQ(fromJpeg->size(), (Size{114, 114}));
  // JPEG is lossy and blends colours near edges, so the samples keep away from the borders at 57
  // and a tolerance is allowed.
  EXPECT_TRUE(near(pixel(*fromJpeg, 20, 20), 0xffff0000, 12));
  EXPECT_TRUE(near(pixel(*fromJpeg, 90, 90), 0xff808080, 12));  // half-transparent white over black
  // The same picture at lower quality must take fewer bytes, which shows that the argument reaches
  // the encoder.
  EXPECT_LT(original->jpegData(0.1f).size(), jpeg.size());

  // No bytes at all, the signature of another format, pictures cut short at several places and,
  // last, the eight-byte PNG signature with nothing after it.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {'G', 'I', 'F', '8', '9', 'a'},
      std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2),
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 200),
      // Cut inside its picture data: libjpeg would make up the rest.
      std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 100),
      std::vector<uint8_t>(png.begin(), png.begin() + 8),
  };
  for (const std::vector<uint8_t>& bytes : bad) EXPECT_FALSE(Image::fromData(bytes)) << bytes.size();

  // A header claiming a huge picture is refused before its pixels are allocated.
  std::vector<uint8_t> huge = jpeg;
  // The bound keeps i + 8, the last byte written, inside the data. From the marker at i, the
  // height is at i + 5 and i + 6 and the width at i + 7 and i + 8; 0xea60 is 60000. Were no marker
  // found, the bytes would stay a valid picture and the check after the loop would fail.
  for (size_t i = 0; i + 8 < huge.size(); ++i) {
    if (huge[i] == 0xff && huge[i + 1] == 0xc0) {  // start of frame: length, precision, height, width
      huge[i + 5] = huge[i + 7] = 0xea;
      huge[i + 6] = huge[i + 8] = 0x60;  // 60000 x 60000
      break;
    }
  }
  EXPECT_FALSE(Image::fromData(huge));
}

// Refused as too large, with the bound, where unreadable bytes are refused as such.
TEST(DrawingTest, PicturesOverTheCallersLimitAreRefused) {
  const Ref<Image> original = quarters(114);
  // 114 x 114 is 12996. The limit is inclusive: exactly that many pixels decode, and a limit of
  // 12995 refuses them.
  const uint64_t pixels = 114 * 114;
  for (const std::vector<uint8_t>& bytes : {original->pngData(), original->jpegData(0.8f)}) {
    EXPECT_TRUE(Image::fromData(bytes, pixels)) << bytes.size();
    EXPECT_FALSE(Image::fromData(bytes, pixels - 1)) << bytes.size();
    std::string whyNot;
    EXPECT_EQ(ImageCodec::decode(bytes.data(), bytes.size(), pixels - 1, &whyNot), nullptr);
    EXPECT_EQ(whyNot, "too large: 114 x 114 pixels, more than 12995");
    // Half the bytes under a sufficient limit, so only the damage can be the reason. The message
    // replaces the one left in whyNot by the call before.
    EXPECT_EQ(ImageCodec::decode(bytes.data(), bytes.size() / 2, pixels, &whyNot), nullptr);
    EXPECT_EQ(whyNot, "not a readable PNG or JPEG picture");
  }
}

TEST(DrawingTest, ResizeAndCropKeepTheRightPixels) {
  const Ref<Image> original = quarters(40);
  const Ref<Image> half = original->resized({20, 20}, /*smooth=*/false);
  EXPECT_EQ(half->size(), (Size{20, 20}));
  // Halving without smoothing takes (15, 2) from (30, 4), in green, and (2, 15) from (4, 30), in
  // blue. Swapped axes would exchange the two colours.
  EXPECT_EQ(pixel(*half, 15, 2), pixel(*original, 30, 4));
  EXPECT_EQ(pixel(*half, 2, 15), pixel(*original, 4, 30));

  const Ref<Image> square = original->cropped({10, 0, 20, 20});  // straddles red and green
  ASSERT_TRUE(square);
  EXPECT_EQ(square->size(), (Size{20, 20}));
  // The crop begins at x = 10, so its columns 0 and 19 are the original's 10 and 29, on either
  // side of the border at 20.
  EXPECT_EQ(pixel(*square, 0, 0), pixel(*original, 10, 0));
  EXPECT_EQ(pixel(*square, 19, 0), pixel(*original, 29, 0));
  EXPECT_EQ(original->cropped({30, 30, 50, 50})->size(), (Size{10, 10}));  // clipped to the picture
  // A rectangle wholly outside the 40 x 40 picture leaves nothing to keep, and the result is null
  // rather than an empty image.
  EXPECT_FALSE(original->cropped({50, 50, 10, 10}));

  // Drawn stretched into a rectangle.
  BitmapContext bitmap({80, 80});
  // Only the width is doubled: (70, 5) shows the original's column 35, which is green, while y =
  // 60 lies below the rectangle and stays untouched.
  original->drawInRect(bitmap.context(), {0, 0, 80, 40});
  const Ref<Image> drawn = bitmap.makeImage();
  EXPECT_EQ(pixel(*drawn, 10, 5), 0xffff0000u);
  EXPECT_EQ(pixel(*drawn, 70, 5), 0xff00ff00u);
  EXPECT_EQ(pixel(*drawn, 10, 60), 0u);
}

}  // namespace
