#ifndef PF_COMMON_ACCELEROMETER_H
#define PF_COMMON_ACCELEROMETER_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <math/float3.h>

namespace pf {

class AccelerometerImpl;

// The device's acceleration turned to the screen's orientation and smoothed. Starting and
// stopping only choose whether readings are given; the samples keep arriving all the time.
class Accelerometer : public lang::Object {
 public:
  Accelerometer();
  ~Accelerometer() override;

  void start();
  void stop();
  // The filtered value while started, (0, 0, 0) while stopped.
  math::float3 getDataFiltered() const;

 private:
  lang::Ptr<AccelerometerImpl> m_impl;
};

}  // namespace pf

#endif
