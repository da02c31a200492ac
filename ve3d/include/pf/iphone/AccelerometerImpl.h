#ifndef PF_IPHONE_ACCELEROMETERIMPL_H
#define PF_IPHONE_ACCELEROMETERIMPL_H

#include <gr/Context.h>
#include <lang/Object.h>
#include <math/float3.h>

namespace pf {

// The accelerometer's platform side: every sample the system reports, turned to the screen's
// orientation and low-pass filtered into process-wide values that all accelerometers share.
class AccelerometerImpl : public lang::Object {
 public:
  bool m_started = false;

  // Records one raw sample for the rendering context's orientation; main thread only.
  static void setData(const math::float3& raw, gr::Context::OrientationType orientation);

  static math::float3 sm_data;          // the last sample, turned
  static math::float3 sm_dataSmoothed;  // the filtered value
};

}  // namespace pf

#endif
