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
// sensor, so the sample is a still device unless set (--tilt, or by hand through the window's
// tilt keys).
class Accelerometer {
 public:
  static Accelerometer& shared();

  void setUpdateInterval(double seconds);
  // delegate is not owned; null stops the reports.
  void setDelegate(AccelerometerDelegate* delegate);

  // How far one press of a tilt key moves the sample along x or y, in g.
  static constexpr double TILT_STEP = 0.25;
  // from moved by dx and dy along x and y (each kept within -1 to 1), with gravity's remainder,
  // face up, along z.
  static Acceleration tilted(const Acceleration& from, double dx, double dy);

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
