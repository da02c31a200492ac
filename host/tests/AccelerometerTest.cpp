/*
 * Tests the shared accelerometer by moving a clock by hand, running the main run loop and looking
 * at what a recording delegate received. The first test sets samples directly; the rest point
 * followSensor at a small device tree on disk and check the next report. The table-driven cases
 * clear the folder, write the files, follow the folder and only then advance the clock. One
 * accelerometer serves the whole program, so a test must take its delegate away and set the sample
 * again when it ends.
 */
#include <host/Accelerometer.h>
#include <host/Clock.h>

#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace host;

// Keeps a copy of each report in order, so tests can count reports as well as read their values.
struct Recorder : AccelerometerDelegate {
  std::vector<Acceleration> samples;
  void didAccelerate(const Acceleration& a) override { samples.push_back(a); }
};

TEST(AccelerometerTest, ReportsTheSampleOncePerIntervalWhileItHasADelegate) {
  ManualClock clock;
  ScopedClock installed(clock);
  Recorder recorder;
  Accelerometer& accelerometer = Accelerometer::shared();
  accelerometer.setUpdateInterval(1.0 / 30);
  accelerometer.setDelegate(&recorder);

  // One microsecond short of the interval must give nothing; the single microsecond added below
  // completes it.
  clock.advance(33332);  // a thirtieth of a second is 33333 microseconds
  RunLoop::main().runPending();
  EXPECT_TRUE(recorder.samples.empty());
  clock.advance(1);
  RunLoop::main().runPending();
  ASSERT_EQ(recorder.samples.size(), 1u);
  EXPECT_EQ(recorder.samples[0].z, -1);  // a still device, face up

  // A new sample is not reported at once: it waits for the next interval to end.
  accelerometer.setSample({0.5, -0.25, 1});
  clock.advance(33333);
  RunLoop::main().runPending();
  ASSERT_EQ(recorder.samples.size(), 2u);
  EXPECT_EQ(recorder.samples[1].x, 0.5);
  EXPECT_EQ(recorder.samples[1].y, -0.25);

  // A whole second, some thirty intervals, must add nothing once the delegate is gone. The
  // recorder is a local, so the shared accelerometer must not keep a pointer to it past this test.
  accelerometer.setDelegate(nullptr);
  clock.advance(1000000);
  RunLoop::main().runPending();
  EXPECT_EQ(recorder.samples.size(), 2u);
  accelerometer.setSample(Acceleration());
}

// The kernel's IIO devices in a folder of the test's: files by device, each with its text.
using DeviceFiles = std::map<std::string, std::map<std::string, std::string>>;

// The accelerometer following a fake IIO tree, reporting every thirtieth of a second by a clock the
// test moves.
class IioAccelerometerTest : public ::testing::Test {
 protected:
  const std::string m_folder = hosttest::testFolder() + "/iio";
  ManualClock m_clock;
  // Declared after the clock it refers to: members are built in this order and destroyed in
  // reverse, so the clock outlives its installation.
  ScopedClock m_installed{m_clock};
  Recorder m_recorder;
  Accelerometer& m_accelerometer = Accelerometer::shared();

  void SetUp() override {
    m_accelerometer.setUpdateInterval(1.0 / 30);
    m_accelerometer.setDelegate(&m_recorder);
  }
  // Runs before the members are destroyed, so the shared accelerometer lets go of the recorder
  // while it still exists.
  void TearDown() override {
    m_accelerometer.setDelegate(nullptr);
    m_accelerometer.setSample(Acceleration());
  }

  // Adds to what is on disk: a file of the same name is replaced and others stay. Tests use this
  // to lay one odd file over a complete device.
  void write(const DeviceFiles& devices) {
    for (const auto& [device, files] : devices) {
      std::filesystem::create_directories(m_folder + "/" + device);
      for (const auto& [name, text] : files) std::ofstream(m_folder + "/" + device + "/" + name) << text;
    }
  }

  // The sample of the next report.
  Acceleration next(int64_t micros = 33334) {
    // The default step is just over one interval of 33333 microseconds. Even a step of two seconds
    // must bring exactly one report, so missed intervals are not made up.
    m_clock.advance(micros);
    m_recorder.samples.clear();
    RunLoop::main().runPending();
    // ASSERT_EQ cannot be used in a function that returns a value, so the next line must cope with
    // an empty list itself.
    EXPECT_EQ(m_recorder.samples.size(), 1u);
    return m_recorder.samples.empty() ? Acceleration() : m_recorder.samples.back();
  }
};

// 1 g is 9.80665 m/s^2: a raw value of 100 at scale 0.0980665 is one g.
const std::map<std::string, std::string> ONE_G_ALONG_X = {{"in_accel_x_raw", "100\n"},
                                                          {"in_accel_y_raw", "0\n"},
                                                          {"in_accel_z_raw", "0\n"},
                                                          {"in_accel_scale", "0.0980665\n"}};

// A NaN on an axis fails the match too, as comparisons with NaN are false.
MATCHER_P3(IsAcceleration, x, y, z, "") {
  return std::abs(arg.x - x) < 1e-9 && std::abs(arg.y - y) < 1e-9 && std::abs(arg.z - z) < 1e-9;
}

TEST_F(IioAccelerometerTest, ReadsTheSensorsAxesInGWithScaleOffsetAndMountMatrix) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    double x, y, z;
  };
  // The offset is added before scaling. In the third case x is (90 + 10) * 0.0980665 = 9.80665
  // m/s^2, or 1 g; y uses its own scale but the shared offset, (-50 + 10) * 0.196133 = -7.84532,
  // or -0.8 g; z is 7 - 7 = 0. The mount matrix is read row by row: (1, 0.5, 0) g becomes (0.5,
  // -1, 0).
  const Case cases[] = {
      {"shared scale", ONE_G_ALONG_X, 1, 0, 0},
      {"lying face up",
       {{"in_accel_x_raw", "0"},
        {"in_accel_y_raw", "0"},
        {"in_accel_z_raw", "-1024"},
        {"in_accel_scale", "0.009576806640625"}},
       0,
       0,
       -1},
      {"an axis's own scale and offsets",
       {{"in_accel_x_raw", "90"},
        {"in_accel_y_raw", "-50"},
        {"in_accel_z_raw", "7"},
        {"in_accel_scale", "0.0980665"},
        {"in_accel_y_scale", "0.196133"},
        {"in_accel_offset", "10"},
        {"in_accel_z_offset", "-7"}},
       1,
       -0.8,
       0},
      {"no scale file: m/s^2 as they are",
       {{"in_accel_x_raw", "-9.80665"}, {"in_accel_y_raw", " 0 "}, {"in_accel_z_raw", "4.903325\n"}},
       -1,
       0,
       0.5},
      {"mount matrix",
       {{"in_accel_x_raw", "100"},
        {"in_accel_y_raw", "50"},
        {"in_accel_z_raw", "0"},
        {"in_accel_scale", "0.0980665"},
        {"in_accel_mount_matrix", "0, 1, 0; -1, 0, 0; 0, 0, 1\n"}},
       0.5,
       -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scale, offset and matrix files are optional, so one left from the case before would change
    // this reading.
    std::filesystem::remove_all(m_folder);
    write({{"iio:device0", c.files}});
    m_accelerometer.followSensor(m_folder);
    EXPECT_THAT(next(), IsAcceleration(c.x, c.y, c.z));
  }
}

TEST_F(IioAccelerometerTest, TheDisplaysAccelerometerIsPreferredAndOtherDevicesAreLeftAlone) {
  std::map<std::string, std::string> base = ONE_G_ALONG_X, display = ONE_G_ALONG_X;
  base["label"] = "accel-base\n";
  display["label"] = "accel-display\n";
  // Makes the display's sensor read -0.5 g where the other accelerometers read 1 g, so the report
  // shows whether it was chosen.
  display["in_accel_x_raw"] = "-50";
  // The first device has no acceleration files, and trigger0 has them but is not named as a
  // device; neither may be picked.
  write({{"iio:device0", {{"in_illuminance_raw", "300"}}},
         {"iio:device1", base},
         {"iio:device10", display},
         {"iio:device2", ONE_G_ALONG_X},
         {"trigger0", ONE_G_ALONG_X}});
  m_accelerometer.followSensor(m_folder);
  EXPECT_THAT(next(), IsAcceleration(-0.5, 0, 0));
  std::filesystem::remove(m_folder + "/iio:device10/label");
  m_accelerometer.followSensor(m_folder);
  EXPECT_THAT(next(), IsAcceleration(1, 0, 0)) << "the first by number, iio:device1";
}

TEST_F(IioAccelerometerTest, GarbageOrAGoneSensorLeavesTheDeviceStillWithOneLogLine) {
  struct Case {
    const char* file;
    const char* text;  // none: a FIFO, which must not hold the game up
  };
  // A number the first 256 bytes would show, in a file larger than an attribute can be.
  const std::string tooLarge = "1" + std::string(4096, ' ');
  // tooLarge is 4097 bytes, one more than 4096. The other texts are no number, nothing, not
  // finite, followed by something more, or a matrix with six entries or a letter in it. The matrix
  // file is looked for under both names.
  const Case cases[] = {{"in_accel_x_raw", nullptr},
                        {"in_accel_scale", nullptr},
                        {"in_accel_y_raw", tooLarge.c_str()},
                        {"in_accel_x_raw", "twelve"},
                        {"in_accel_y_raw", ""},
                        {"in_accel_z_raw", "nan"},
                        {"in_accel_z_raw", "1 2"},
                        {"in_accel_scale", "0.1x"},
                        {"in_accel_x_offset", "-"},
                        {"mount_matrix", "1, 0, 0; 0, 1, 0"},
                        {"in_accel_mount_matrix", "1, 0, 0; 0, 1, 0; 0, 0, z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " holding \"" + (c.text ? c.text : "(a FIFO)") + "\"");
    std::filesystem::remove_all(m_folder);
    write({{"iio:device0", ONE_G_ALONG_X}});
    if (c.text) {
      write({{"iio:device0", {{c.file, c.text}}}});
    } else {
      // The regular file must go first, as a FIFO cannot be made at a path already taken.
      std::filesystem::remove(m_folder + "/iio:device0/" + c.file);
      iotest::makeFifo(m_folder + "/iio:device0/" + c.file);
    }
    m_accelerometer.followSensor(m_folder);
    // Capture starts after followSensor, so the line expected below has to come from the reports.
    testing::internal::CaptureStderr();
    EXPECT_THAT(next(), IsAcceleration(0, 0, -1));
    // Two seconds is past the one-second wait before another look, so the bad file is met twice.
    EXPECT_THAT(next(2000000), IsAcceleration(0, 0, -1)) << "looked for again, and still garbage";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.file), std::string::npos) << log;
    // The first and last match coincide when there is one, but also when there is none; the check
    // above rules out an empty log.
    EXPECT_EQ(log.find("accelerometer:"), log.rfind("accelerometer:")) << "one line: " << log;
  }

  // Gone, then back: looked for again once a second.
  std::filesystem::remove_all(m_folder);
  write({{"iio:device0", ONE_G_ALONG_X}});
  m_accelerometer.followSensor(m_folder);
  EXPECT_THAT(next(), IsAcceleration(1, 0, 0));
  std::filesystem::remove_all(m_folder);
  testing::internal::CaptureStderr();
  EXPECT_THAT(next(), IsAcceleration(0, 0, -1));
  // Back under another number, so the folder has to be searched again; reopening the old path
  // would not find it.
  write({{"iio:device3", ONE_G_ALONG_X}});
  EXPECT_THAT(next(), IsAcceleration(0, 0, -1)) << "not looked for again yet";
  // The short step before and this second together exceed the wait since the loss.
  EXPECT_THAT(next(1000000), IsAcceleration(1, 0, 0));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("iio:device0/in_accel_x_raw"), std::string::npos) << log;
  EXPECT_EQ(log.find("accelerometer:"), log.rfind("accelerometer:")) << "one line: " << log;
}

// Numbers each fine alone may make a reading no device gives: past 32 g on an axis it is nonsense.
TEST_F(IioAccelerometerTest, AReadingPastWhatADeviceCanGiveLeavesTheDeviceStillWithOneLogLine) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    bool taken;
  };
  // Without a scale file values are m/s^2: 304.00615 / 9.80665 is 31 g and 323.61945 is 33 g. The
  // product 1e308 * 1e308 overflows to infinity, while the large offset stays finite but far past
  // the bound. In the last case 100 m/s^2 is about 10.2 g, within the bound until the matrix
  // multiplies it, so the result after the matrix must be checked too.
  const Case cases[] = {
      {"31 g", {{"in_accel_x_raw", "304.00615"}}, true},
      {"33 g", {{"in_accel_x_raw", "323.61945"}}, false},
      {"an endless product", {{"in_accel_z_raw", "1e308"}, {"in_accel_scale", "1e308"}}, false},
      {"a large offset", {{"in_accel_y_offset", "1e300"}}, false},
      {"through the mount matrix",
       {{"in_accel_x_raw", "100"}, {"in_accel_mount_matrix", "1e308, 0, 0; 0, 1, 0; 0, 0, 1"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(m_folder);
    write({{"iio:device0", {{"in_accel_x_raw", "0"}, {"in_accel_y_raw", "0"}, {"in_accel_z_raw", "0"}}}});
    // Laid over a device at rest on zeros, so a case names only the files it changes.
    write({{"iio:device0", c.files}});
    m_accelerometer.followSensor(m_folder);
    testing::internal::CaptureStderr();
    // Initialised from left to right, so first is the earlier report. Both fall within the
    // capture, which lets the one-line check cover the repeated look.
    const Acceleration first = next(), second = next(2000000);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.taken) {
      EXPECT_THAT(first, IsAcceleration(31, 0, 0));
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_THAT(first, IsAcceleration(0, 0, -1));
    EXPECT_THAT(second, IsAcceleration(0, 0, -1)) << "looked for again, and still nonsense";
    EXPECT_NE(log.find("iio:device0 reads "), std::string::npos) << log;
    EXPECT_NE(log.find(" g along "), std::string::npos) << log;
    EXPECT_NE(log.find(", past 32 g; the device counts as lying still"), std::string::npos) << log;
    EXPECT_EQ(log.find("accelerometer:"), log.rfind("accelerometer:")) << "one line: " << log;
  }
}

TEST_F(IioAccelerometerTest, ASetSampleHoldsOverTheSensorAndNoSensorIsAStillDevice) {
  m_accelerometer.followSensor(m_folder);  // no folder at all
  testing::internal::CaptureStderr();
  EXPECT_THAT(next(), IsAcceleration(0, 0, -1));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no accelerometer"), std::string::npos);
  write({{"iio:device0", ONE_G_ALONG_X}});
  // The missing folder was noted at the first report; a second later it is looked for again and
  // the new device is found.
  EXPECT_THAT(next(1000000), IsAcceleration(1, 0, 0));
  // Starts from the sensor's (1, 0, 0), and one step adds 0.25 along y.
  m_accelerometer.setSample(Accelerometer::tilted(m_accelerometer.sample(), 0, Accelerometer::TILT_STEP));
  EXPECT_THAT(next(), IsAcceleration(1, 0.25, 0));
  // The sensor is still there reading y as 0, so an unchanged report shows that time does not
  // bring it back over the set sample.
  EXPECT_THAT(next(2000000), IsAcceleration(1, 0.25, 0));
}

}  // namespace
