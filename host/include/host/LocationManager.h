#ifndef HOST_LOCATIONMANAGER_H
#define HOST_LOCATIONMANAGER_H

// The phone's location service. While GeoClue2, the desktop's location service, is followed
// (followLocationService: the program does so unless --location is given) and on the system bus,
// location services count as enabled (until it refuses a start or leaves), and a started manager
// reports GeoClue2's first fix when it comes and each later fix as it comes. A fixed location (the
// --location option, or a test) overrides it: services count as enabled and a started manager
// reports that location once, on a later turn of the main run loop, as the device does with its
// first fix. Without either, location services are disabled and nothing is reported. GeoClue2's
// failures (a start it refuses or fails, the service leaving the bus while a manager updates) go to
// the delegates of the updating managers, with a line in the log; they go on updating and report
// the next fix should one come. No heading, no regions and no permission prompt of our own (the
// desktop's agent for GeoClue2 asks the user). Main thread.

#include <optional>
#include <string>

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

// Why no location comes, as the phone's location errors say it.
struct LocationError {
  enum Code { LOCATION_UNKNOWN = 0, DENIED = 1 };
  Code code = LOCATION_UNKNOWN;
  std::string description;
};

class LocationManager;

class LocationManagerDelegate {
 public:
  virtual ~LocationManagerDelegate() = default;
  // previous is the location this manager reported before, if any.
  virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& location,
                                                  const std::optional<Location>& previous) = 0;
  // The location service failed while the manager updates. Optional.
  virtual void locationManagerDidFail(LocationManager&, const LocationError&) {}
};

class LocationManager {
 public:
  LocationManager() = default;
  ~LocationManager();
  LocationManager(const LocationManager&) = delete;
  LocationManager& operator=(const LocationManager&) = delete;

  // Whether the platform offers locations now: a fixed location is set, or GeoClue2 is there.
  static bool locationServicesEnabled();
  // The location every manager reports from now on; none switches it off.
  // Throws std::invalid_argument for coordinates out of range.
  static void setFixedLocation(const std::optional<Location>& location);
  // Follows GeoClue2 on the system bus (its address as DBUS_SYSTEM_BUS_ADDRESS gives it) from now
  // on, asking the bus to start it when needed; a line in the log says when it is absent or goes.
  static void followLocationService();
  static void stopFollowingLocationService();

  // Not owned.
  void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
  // How close the fixes should be, in metres (0: as close as there are); GeoClue2 is asked for the
  // closest any updating manager wants when it starts.
  void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
  double desiredAccuracy() const { return m_desiredAccuracy; }

  // Starts reporting (see above); starting again while running changes nothing.
  void startUpdatingLocation();
  // Stops reporting; a report not yet delivered is dropped.
  void stopUpdatingLocation();
  bool isUpdating() const { return m_updating; }

 private:
  friend class LocationService;

  LocationManagerDelegate* m_delegate = nullptr;
  double m_desiredAccuracy = 0;
  bool m_updating = false;
  std::optional<Location> m_lastReported;

  void report(const Location& location);
};

}  // namespace host

#endif
