// The camera's path: finding a capture device, and grabbing one picture through FFmpeg's capture
// inputs. There is no camera here, so the grab is fed from libavdevice's virtual input (lavfi, which
// delivers raw pictures as a camera's YUYV does) and from a JPEG file read as an MJPEG stream (a
// camera's compressed pictures): the same opening, waiting, decoding and conversion as a camera's.

#include <host/Camera.h>
#include <host/ui/BitmapContext.h>
#include <host/ui/GraphicsContext.h>

#include "../source/CameraEngine.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct Grab {
  bool grabbed = false;
  host::MoviePicture picture;
  std::string error;
};

Grab grab(const std::string& inputFormat, const std::string& url) {
  Grab result;
  result.grabbed = host::engines::cameraEngine().grabPicture(
      inputFormat, url, host::camera::GRAB_TIMEOUT_MICROS, result.picture, result.error);
  return result;
}

// The colour in the middle of the picture, each channel within tolerance of expected.
void expectColour(const host::MoviePicture& picture, std::array<int, 3> expected, int tolerance) {
  ASSERT_EQ(picture.rgba.size(), size_t(picture.width) * picture.height * 4);
  const uint8_t* middle = &picture.rgba[(size_t(picture.height / 2) * picture.width + picture.width / 2) * 4];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(middle[i], expected[i], tolerance) << "channel " << i;
  EXPECT_EQ(middle[3], 255);
}

TEST(CameraTest, GrabsOnePictureFromACaptureInput) {
  const Grab raw = grab("lavfi", "color=c=red:size=64x48:rate=10");
  ASSERT_TRUE(raw.grabbed) << raw.error;
  EXPECT_EQ(64, raw.picture.width);
  EXPECT_EQ(48, raw.picture.height);
  expectColour(raw.picture, {255, 0, 0}, 4);

  const std::string folder = hosttest::testFolder();
  host::ui::BitmapContext bitmap({40, 30}, 1);
  bitmap.context().setFillColor(host::ui::Color{0, 0, 1, 1});
  bitmap.context().fillRect({0, 0, 40, 30});
  const std::vector<uint8_t> jpeg = bitmap.makeImage()->jpegData(0.9f);
  std::ofstream(folder + "/frame.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  const Grab compressed = grab("mjpeg", folder + "/frame.jpg");
  ASSERT_TRUE(compressed.grabbed) << compressed.error;
  EXPECT_EQ(40, compressed.picture.width);
  expectColour(compressed.picture, {0, 0, 255}, 8);
}

TEST(CameraTest, NoCameraNoPicture) {
  const std::string folder = hosttest::testFolder();
  std::ofstream(folder + "/video0") << "not a device";
  std::filesystem::create_directories(folder + "/video1");
  EXPECT_EQ("", host::camera::firstCaptureDevice(folder));
  EXPECT_EQ("", host::camera::firstCaptureDevice(folder + "/missing"));

  for (const std::string& device : {folder + "/video0", folder + "/video9"}) {
    SCOPED_TRACE(device);
    const Grab none = grab("video4linux2", device);
    EXPECT_FALSE(none.grabbed);
    EXPECT_NE(none.error.find("cannot open " + device), std::string::npos) << none.error;
  }
  EXPECT_THROW(host::camera::grabPicture(folder + "/video9"), host::MovieError);
  EXPECT_FALSE(grab("no-such-input", "x").grabbed);
}

}  // namespace
