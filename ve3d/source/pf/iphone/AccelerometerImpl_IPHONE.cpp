/*
 * Turns raw accelerometer samples into axes that follow the screen's orientation and hands out a
 * smoothed reading. setData writes the two static vectors, which all instances share, while start
 * and stop only switch a flag, so stopping neither halts nor resets the smoothing.
 */
#include <pf/common/Accelerometer.h>
#include <pf/iphone/AccelerometerImpl.h>

namespace pf {

math::float3 AccelerometerImpl::sm_data(0, 0, 0);
math::float3 AccelerometerImpl::sm_dataSmoothed(0, 0, 0);

Accelerometer::Accelerometer() : m_impl(new AccelerometerImpl) {}

Accelerometer::~Accelerometer() = default;

void Accelerometer::start() {
  m_impl->m_started = true;
}

void Accelerometer::stop() {
  m_impl->m_started = false;
}

math::float3 Accelerometer::getDataFiltered() const {
  return m_impl->m_started ? AccelerometerImpl::sm_dataSmoothed : math::float3(0, 0, 0);
}

void AccelerometerImpl::setData(const math::float3& raw, gr::Context::OrientationType orientation) {
  // In both landscapes the turned y is the raw x with its sign: the game's screen flip reads it.
  switch (orientation) {
    case gr::Context::ORIENTATION_0:
      sm_data = math::float3(raw.x, raw.y, -raw.z);
      break;
    case gr::Context::ORIENTATION_90:
      sm_data = math::float3(-raw.y, raw.x, -raw.z);
      break;
    case gr::Context::ORIENTATION_180:
      sm_data = math::float3(raw.x, -raw.y, -raw.z);
      break;
    case gr::Context::ORIENTATION_270:
      sm_data = math::float3(raw.y, raw.x, -raw.z);
      break;
    // An unlisted orientation keeps the previous sm_data, which is then blended in once more.
    default:
      break;
  }
  // The weights add up to 1, so a steady input is approached without overshoot: from 0, a constant
  // 1 gives 0.2, 0.36, 0.488.
  const float keep = 0.8f, take = 0.2f;
  sm_dataSmoothed =
      math::float3(sm_data.x * take + sm_dataSmoothed.x * keep, sm_data.y * take + sm_dataSmoothed.y * keep,
                   sm_data.z * take + sm_dataSmoothed.z * keep);
}

}  // namespace pf
