#ifndef HOST_ACCELEROMETER_H
#define HOST_ACCELEROMETER_H

#include <host/RunLoop.h>

namespace host {

// One sample, in units of the Earth's gravity.
struct Acceleration {
  double x = 0;
  double y = 0;
  double z = -1;  // a device lying still, face up
};

class AccelerometerDelegate {
 public:
  virtual ~AccelerometerDelegate() = default;
  virtual void didAccelerate(const Acceleration& acceleration) = 0;
};

// The device's accelerometer: while it has a delegate and an update interval, it reports the
// current sample to the delegate on the main run loop once per interval. The desktop has no
// sensor, so the sample is a still device unless set.
class Accelerometer {
 public:
  static Accelerometer& shared();

  void setUpdateInterval(double seconds);
  // delegate is not owned; null stops the reports.
  void setDelegate(AccelerometerDelegate* delegate);

  // The sample reported from now on.
  void setSample(const Acceleration& sample) { m_sample = sample; }
  const Acceleration& sample() const { return m_sample; }

 private:
  double m_interval = 0;
  AccelerometerDelegate* m_delegate = nullptr;
  Acceleration m_sample;
  RunLoop::TimerId m_timer = 0;

  void restartReports();
};

}  // namespace host

#endif
