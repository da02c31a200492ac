#include <host/Accelerometer.h>
#include <host/Clock.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace host;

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

  clock.advance(33332);  // a thirtieth of a second is 33333 microseconds
  RunLoop::main().runPending();
  EXPECT_TRUE(recorder.samples.empty());
  clock.advance(1);
  RunLoop::main().runPending();
  ASSERT_EQ(recorder.samples.size(), 1u);
  EXPECT_EQ(recorder.samples[0].z, -1);  // a still device, face up

  accelerometer.setSample({0.5, -0.25, 1});
  clock.advance(33333);
  RunLoop::main().runPending();
  ASSERT_EQ(recorder.samples.size(), 2u);
  EXPECT_EQ(recorder.samples[1].x, 0.5);
  EXPECT_EQ(recorder.samples[1].y, -0.25);

  accelerometer.setDelegate(nullptr);
  clock.advance(1000000);
  RunLoop::main().runPending();
  EXPECT_EQ(recorder.samples.size(), 2u);
  accelerometer.setSample(Acceleration());
}

}  // namespace
