#ifndef HOST_SOURCE_IIOACCELEROMETER_H
#define HOST_SOURCE_IIOACCELEROMETER_H

// An accelerometer among the kernel's IIO devices, private to host's core: a device folder with
// in_accel_x_raw, in_accel_y_raw and in_accel_z_raw, each read as (raw + offset) * scale in m/s^2
// (the axis's own _scale and _offset files, else the shared in_accel_scale and in_accel_offset; no
// offset is 0), turned by the device's mount matrix (none: the identity) and given in g. After the
// mount matrix the axes are the device's: x to the right of the screen, y to its top, z out of its
// face, with gravity read as pulling, so that a device lying face up reads (0, 0, -1).

#include <host/Accelerometer.h>

#include <memory>
#include <optional>
#include <string>

namespace host {

class IioAccelerometer {
 public:
  // The accelerometer among the devices in folder (iio:device0, iio:device1, ...): the first one
  // labelled as the display's, else the first one; null with the reason in problem when there is
  // none or its scale, offset or mount matrix does not read.
  static std::unique_ptr<IioAccelerometer> find(const std::string& folder, std::string& problem);

  // The acceleration now; none with the reason in problem when an axis does not read (the device is
  // gone, or a file holds something other than a number) or reads past what a device can (32 g).
  std::optional<Acceleration> read(std::string& problem) const;
  // The device's folder name, e.g. "iio:device0".
  const std::string& name() const { return m_name; }

 private:
  std::string m_folder;
  std::string m_name;
  double m_scale[3] = {};
  double m_offset[3] = {};
  double m_mountMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  IioAccelerometer(std::string folder, std::string name);
  // Reads the scales, offsets and mount matrix; answers the reason they do not read, or "".
  std::string calibrate();
};

}  // namespace host

#endif
