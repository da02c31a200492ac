#include <pf/common/Accelerometer.h>
#include <pf/iphone/AccelerometerImpl.h>

#include <gtest/gtest.h>

namespace {

using gr::Context;
using math::float3;
using pf::Accelerometer;
using pf::AccelerometerImpl;

class PfAccelerometerTest : public ::testing::Test {
 protected:
  void SetUp() override { AccelerometerImpl::sm_data = AccelerometerImpl::sm_dataSmoothed = float3(0, 0, 0); }
};

void expectNear(const float3& actual, const float3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f);
  EXPECT_NEAR(actual.y, expected.y, 1e-6f);
  EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

TEST_F(PfAccelerometerTest, SamplesAreTurnedForTheContextOrientation) {
  const float3 raw(0.5f, -0.25f, 1);
  const std::pair<Context::OrientationType, float3> cases[] = {
      {Context::ORIENTATION_0, float3(0.5f, -0.25f, -1)},
      {Context::ORIENTATION_90, float3(0.25f, 0.5f, -1)},
      {Context::ORIENTATION_180, float3(0.5f, 0.25f, -1)},
      {Context::ORIENTATION_270, float3(-0.25f, 0.5f, -1)},
  };
  for (const auto& [orientation, turned] : cases) {
    AccelerometerImpl::setData(raw, orientation);
    expectNear(AccelerometerImpl::sm_data, turned);
  }
}

TEST_F(PfAccelerometerTest, AnUnknownOrientationKeepsTheSampleAndFiltersItAgain) {
  AccelerometerImpl::setData(float3(1, 0, 0), Context::ORIENTATION_0);
  AccelerometerImpl::setData(float3(0, 1, 0), Context::OrientationType(7));
  expectNear(AccelerometerImpl::sm_data, float3(1, 0, 0));
  expectNear(AccelerometerImpl::sm_dataSmoothed, float3(0.2f + 0.2f * 0.8f, 0, 0));
}

TEST_F(PfAccelerometerTest, FilterApproachesAHeldSample) {
  AccelerometerImpl::setData(float3(0.5f, 1, 1), Context::ORIENTATION_0);
  expectNear(AccelerometerImpl::sm_dataSmoothed, float3(0.1f, 0.2f, -0.2f));
  for (int i = 0; i < 200; ++i) AccelerometerImpl::setData(float3(0.5f, 1, 1), Context::ORIENTATION_0);
  expectNear(AccelerometerImpl::sm_dataSmoothed, float3(0.5f, 1, -1));
}

TEST_F(PfAccelerometerTest, ReadsZeroWhileStoppedAndTheFilterGoesOnMeanwhile) {
  Accelerometer accelerometer;
  for (int i = 0; i < 50; ++i) AccelerometerImpl::setData(float3(0, 0, 1), Context::ORIENTATION_0);
  expectNear(accelerometer.getDataFiltered(), float3(0, 0, 0));
  accelerometer.start();
  expectNear(accelerometer.getDataFiltered(), AccelerometerImpl::sm_dataSmoothed);
  EXPECT_LT(accelerometer.getDataFiltered().z, -0.99f);
  accelerometer.stop();
  expectNear(accelerometer.getDataFiltered(), float3(0, 0, 0));
}

}  // namespace
