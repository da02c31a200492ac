#ifndef HOST_ACCELEROMETER_H
#define HOST_ACCELEROMETER_H

#include <host/RunLoop.h>

#include <cstdint>
#include <memory>
#include <string>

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

class IioAccelerometer;

// The device's accelerometer: while it has a delegate and an update interval, it reports the
// current sample to the delegate on the main run loop once per interval. While a sensor is followed
// (followSensor: the program does so unless --tilt, --headless, --record or --replay asks for a
// session that runs the same every time), the sample is what the kernel's accelerometer reads at
// that moment (an IIO device, see IioAccelerometer.h; the axes are the device's, x to the right of
// the screen, y to its top, z out of its face). A set sample (--tilt, the window's tilt keys, a
// replayed tilt) holds from then on. Without a sensor, or when it cannot be read (gone, garbage in
// its files; one line in the log), the device lies still, face up, unless a sample was set; a lost
// sensor is looked for again at most once a second.
class Accelerometer {
 public:
  static Accelerometer& shared();
  ~Accelerometer();

  void setUpdateInterval(double seconds);
  // delegate is not owned; null stops the reports.
  void setDelegate(AccelerometerDelegate* delegate);

  // The kernel's IIO devices are listed there.
  static constexpr const char* IIO_DEVICES_FOLDER = "/sys/bus/iio/devices";
  // Reads the accelerometer among the IIO devices listed in folder from now on; "" reads none.
  void followSensor(const std::string& folder);

  // How far one press of a tilt key moves the sample along x or y, in g.
  static constexpr double TILT_STEP = 0.25;
  // from moved by dx and dy along x and y (each kept within -1 to 1), with gravity's remainder,
  // face up, along z.
  static Acceleration tilted(const Acceleration& from, double dx, double dy);

  // The sample reported from now on: a sensor is no longer followed.
  void setSample(const Acceleration& sample);
  // The last sample reported, or the one set.
  const Acceleration& sample() const { return m_sample; }

 private:
  double m_interval = 0;
  AccelerometerDelegate* m_delegate = nullptr;
  Acceleration m_sample;
  RunLoop::TimerId m_timer = 0;
  std::string m_sensorFolder;  // "": none followed
  std::unique_ptr<IioAccelerometer> m_sensor;
  int64_t m_lastSearch = 0;
  bool m_searched = false;
  bool m_complained = false;  // since the sensor last read well

  void restartReports();
  void report();
  void readSensor();
  bool findSensor();
  // Logs the first problem since the sensor last read well; the device then lies still.
  void complain(const std::string& problem);
};

}  // namespace host

#endif
