/*
 * Reports locations to the delegates of the managers that are updating, from a fixed location or
 * from GeoClue2. A manager started while a fixed location is set gets one report through the main
 * run loop; otherwise it joins the shared service's list. GeoClue2 is started only once following
 * is on and that list has a member, whichever comes first. The shared state has no lock, so calls
 * must not overlap on several threads.
 */
#include <host/LocationManager.h>

#include "GeoClue.h"

#include <host/Paths.h>
#include <host/RunLoop.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace host {

// What every manager shares: the fixed location, GeoClue2 while it is followed, and the managers
// updating from it.
class LocationService {
 public:
  // Never destroyed: the process may exit while following GeoClue2, and its client must not end
  // after the run loop it uses.
  static LocationService& shared() {
    static LocationService& service = *new LocationService;
    return service;
  }

  std::optional<Location> fixedLocation;
  std::unique_ptr<GeoClue> geoClue;

  void follow() {
    if (geoClue) return;
    geoClue = std::make_unique<GeoClue>(
        Paths::applicationName(),
        GeoClue::Handlers{[this](const Location& location) {
                            forEachUpdating([&](LocationManager& manager) { manager.report(location); });
                          },
                          [this](const LocationError& error) {
                            forEachUpdating([&](LocationManager& manager) {
                              if (manager.m_delegate)
                                manager.m_delegate->locationManagerDidFail(manager, error);
                            });
                          }});
    startGeoClue();
  }

  void add(LocationManager& manager) {
    m_updating.push_back(&manager);
    // Asked again for each newcomer, which may want a finer accuracy than those before it.
    startGeoClue();
  }

  void remove(LocationManager& manager) {
    // A manager that is not in the list is no error: stopUpdatingLocation calls this also for one
    // served by the fixed location or never started.
    m_updating.erase(std::remove(m_updating.begin(), m_updating.end(), &manager), m_updating.end());
    if (m_updating.empty() && geoClue) geoClue->stop();
  }

 private:
  std::vector<LocationManager*> m_updating;  // in the order they started

  void startGeoClue() {
    if (!geoClue || m_updating.empty()) return;
    // The smallest value is the most demanding: of 100, 10 and 1000, 10 is passed on.
    double closest = m_updating.front()->desiredAccuracy();
    for (const LocationManager* manager : m_updating) closest = std::min(closest, manager->desiredAccuracy());
    geoClue->start(closest);
  }

  // A delegate may stop or destroy managers, its own among them: those are skipped.
  template <typename Call>
  void forEachUpdating(Call call) {
    // Goes through a copy, since a call may change m_updating. Each pointer is looked up in the
    // live list before use, so a destroyed manager is never dereferenced; one added during the
    // pass waits for the next.
    const std::vector<LocationManager*> managers = m_updating;
    for (LocationManager* manager : managers) {
      if (std::find(m_updating.begin(), m_updating.end(), manager) != m_updating.end()) call(*manager);
    }
  }
};

LocationManager::~LocationManager() {
  // The service's list and the pending perform hold bare pointers to this manager, which must not
  // outlive it.
  stopUpdatingLocation();
}

bool LocationManager::locationServicesEnabled() {
  const LocationService& service = LocationService::shared();
  return service.fixedLocation || (service.geoClue && service.geoClue->isAvailable());
}

void LocationManager::setFixedLocation(const std::optional<Location>& location) {
  if (location && !location->isValid()) throw std::invalid_argument("location out of range");
  LocationService::shared().fixedLocation = location;
}

void LocationManager::followLocationService() {
  LocationService::shared().follow();
}

void LocationManager::stopFollowingLocationService() {
  // The managers stay in the service's list, so a later follow() starts GeoClue2 for them at once.
  LocationService::shared().geoClue.reset();
}

void LocationManager::startUpdatingLocation() {
  if (m_updating) return;
  m_updating = true;
  LocationService& service = LocationService::shared();
  if (!service.fixedLocation) {
    service.add(*this);
    return;
  }
  // Reported from the run loop, so the delegate is not called from within startUpdatingLocation.
  // The second argument is what stopUpdatingLocation cancels by.
  RunLoop::main().perform(
      [this] {
        // Read again when this runs: the location may have been changed or cleared since.
        const std::optional<Location> location = LocationService::shared().fixedLocation;
        if (location) report(*location);
      },
      this);
}

void LocationManager::stopUpdatingLocation() {
  m_updating = false;
  RunLoop::main().cancelPerforms(this);
  LocationService::shared().remove(*this);
}

void LocationManager::report(const Location& location) {
  if (!m_updating || !m_delegate) return;
  const std::optional<Location> previous = m_lastReported;
  // Stored before the delegate is called, as the delegate may destroy this manager; no member may
  // be touched after that call.
  m_lastReported = location;
  m_delegate->locationManagerDidUpdateToLocation(*this, location, previous);
}

}  // namespace host
