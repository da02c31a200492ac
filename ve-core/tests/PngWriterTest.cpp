// The PNG writer of the screenshots and image2png writes its picture whole or not at all, and never
// removes a file it fails to write.

#include <gtest/gtest.h>
#include <img/PngWriter.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "ProcessTestSupport.h"

namespace {

const std::string INPUT = std::string(VE_TEST_DATA_DIR) + "/images/rgba.png";

// The RGBA pixels of a PNG file, rows top down; empty when it does not read.
std::vector<unsigned char> pngPixels(const std::string& path, unsigned* width = nullptr) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<unsigned char> pixels;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_RGBA;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  if (width) *width = image.width;
  return pixels;
}

}  // namespace

TEST(Image2PngTest, WritesTheDecodedLevelAsAPng) {
  const std::string folder = iotest::freshWorkDir("image2png-writes");
  const std::string out = folder + "/out.png";
  std::ofstream(out) << "an older picture";
  std::string errors;
  ASSERT_EQ(proctest::runProgram({{VE_IMAGE2PNG, INPUT, out}, &errors}), 0) << errors;
  unsigned width = 0;
  const std::vector<unsigned char> pixels = pngPixels(out, &width);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(pixels, pngPixels(INPUT));
  EXPECT_EQ(iotest::fileNames(folder), std::vector<std::string>{"out.png"});
}

// libpng's own file writer removed the path it failed to write: here the link to a device node.
TEST(Image2PngTest, AnOutputThatCannotBeWrittenIsAnErrorAndStays) {
  const std::string folder = iotest::freshWorkDir("image2png-fails");
  const std::string link = folder + "/full.png";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  std::string errors;
  EXPECT_EQ(proctest::runProgram({{VE_IMAGE2PNG, INPUT, link}, &errors}), 1);
  EXPECT_NE(errors.find("image2png: cannot write " + link + ": No space left on device"), std::string::npos)
      << errors;
  EXPECT_TRUE(proctest::isLinkTo(link, "/dev/full"));
  EXPECT_TRUE(proctest::isCharacterDevice("/dev/full"));

  // Files of at most 40 bytes: the picture does not fit, and the previous one stays as it was.
  const std::string out = folder + "/out.png";
  std::ofstream(out) << "the previous picture";
  errors.clear();
  EXPECT_EQ(proctest::runProgram({{VE_IMAGE2PNG, INPUT, out}, &errors, 40}), 1);
  EXPECT_NE(errors.find("image2png: cannot write " + out + ": File too large"), std::string::npos) << errors;
  EXPECT_EQ(iotest::readFile(out), "the previous picture");
  EXPECT_EQ(iotest::fileNames(folder), (std::vector<std::string>{"full.png", "out.png"}));
}

TEST(PngWriterTest, WritesRowsAtTheirDistanceAndReadsBack) {
  const std::string folder = iotest::freshWorkDir("png-writer-writes");
  // Three by two pixels, rows 16 bytes apart: the last 4 bytes of each row are not pixels.
  std::vector<unsigned char> rows(32, 0xEE);
  for (int i = 0; i < 12; ++i) {
    rows[i] = static_cast<unsigned char>(i * 20);
    rows[16 + i] = static_cast<unsigned char>(255 - i * 20);
  }
  img::RgbaPicture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = rows.data();
  picture.rowBytes = 16;
  const std::string out = folder + "/out.png";
  std::string reason;
  ASSERT_TRUE(img::writePngFile(out, picture, &reason)) << reason;
  unsigned width = 0;
  std::vector<unsigned char> expected;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
    expected.push_back(rows[i]);
  EXPECT_EQ(pngPixels(out, &width), expected);
  EXPECT_EQ(width, 3u);
  EXPECT_EQ(iotest::fileNames(folder), std::vector<std::string>{"out.png"});
}

TEST(PngWriterTest, FailuresSayWhyAndRemoveNothing) {
  const std::string folder = iotest::freshWorkDir("png-writer-fails");
  std::vector<unsigned char> pixels(64 * 64 * 4);
  std::mt19937 random(7);
  for (unsigned char& byte : pixels) byte = static_cast<unsigned char>(random());  // noise: no packing
  img::RgbaPicture picture;
  picture.width = 64;
  picture.height = 64;
  picture.pixels = pixels.data();
  picture.rowBytes = 64 * 4;
  std::string reason;
  EXPECT_FALSE(img::writePngFile(folder + "/missing/out.png", picture, &reason));
  EXPECT_EQ(reason, "No such file or directory");

  const std::string link = folder + "/full.png";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_FALSE(img::writePngFile(link, picture, &reason));
  EXPECT_EQ(reason, "No space left on device");
  EXPECT_TRUE(proctest::isLinkTo(link, "/dev/full"));

  const std::string out = folder + "/out.png";
  std::ofstream(out) << "the previous picture";
  {
    proctest::FileSizeLimit limit(1000);  // the picture takes about 16 kB
    EXPECT_FALSE(img::writePngFile(out, picture, &reason));
  }
  EXPECT_EQ(reason, "File too large");
  EXPECT_EQ(iotest::readFile(out), "the previous picture");

  picture.height = 0;
  EXPECT_FALSE(img::writePngFile(out, picture, &reason));
  EXPECT_EQ(reason, "no picture to write");
  EXPECT_EQ(iotest::fileNames(folder), (std::vector<std::string>{"full.png", "out.png"}));
}
