#ifndef HOST_LOCATIONMANAGER_H
#define HOST_LOCATIONMANAGER_H

// Stands in for the phone's location service. A desktop has no position source, so location
// services count as enabled only while a fixed location is set (the --location option, or a
// test); a manager that is started then reports that location to its delegate once, on a later
// turn of the main run loop, as the device does with its first fix. There is no accuracy filter,
// no movement, no heading, no regions, no permission prompt and no failure report. Main thread.

#include <optional>

namespace host {

// Degrees: latitude -90 to 90, longitude -180 to 180.
struct Location {
  double latitude = 0;
  double longitude = 0;

  bool isValid() const { return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180; }
  bool operator==(const Location& other) const {
    return latitude == other.latitude && longitude == other.longitude;
  }
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // previous is the location this manager reported before, if any.
  virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& location,
                                                  const std::optional<Location>& previous) = 0;
};

class LocationManager {
 public:
  LocationManager() = default;
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  // Whether the platform offers locations at all: here, whether a fixed location is set.
  static bool locationServicesEnabled();
  // The location every manager reports from now on; none switches location services off.
  // Throws std::invalid_argument for coordinates out of range.
  static void setFixedLocation(const std::optional<Location>& location);

  // Not owned.
  void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
  // Kept for the caller's information only: the fixed location is exact.
  void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
  double desiredAccuracy() const { return m_desiredAccuracy; }

  // Starts reporting (a report follows on a later turn when services are enabled); starting
  // again while running changes nothing.
  void startUpdatingLocation();
  // Stops reporting; a report not yet delivered is dropped.
  void stopUpdatingLocation();
  bool isUpdating() const { return m_updating; }

 private:
  LocationManagerDelegate* m_delegate = nullptr;
  double m_desiredAccuracy = 0;
  bool m_updating = false;
  std::optional<Location> m_lastReported;

  void report();
};

}  // namespace host

#endif
