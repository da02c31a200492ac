#include <host/LocationManager.h>
#include <host/RunLoop.h>

#include <stdexcept>

namespace host {

namespace {

std::optional<Location>& fixedLocation() {
  static std::optional<Location> location;
  return location;
}

}  // namespace

LocationManager::~LocationManager() {
  RunLoop::main().cancelPerforms(this);
}

bool LocationManager::locationServicesEnabled() {
  return fixedLocation().has_value();
}

void LocationManager::setFixedLocation(const std::optional<Location>& location) {
  if (location && !location->isValid()) throw std::invalid_argument("location out of range");
  fixedLocation() = location;
}

void LocationManager::startUpdatingLocation() {
  if (m_updating) return;
  m_updating = true;
  RunLoop::main().perform([this] { report(); }, this);
}

void LocationManager::stopUpdatingLocation() {
  m_updating = false;
  RunLoop::main().cancelPerforms(this);
}

void LocationManager::report() {
  const std::optional<Location> location = fixedLocation();
  if (!m_updating || !location || !m_delegate) return;
  const std::optional<Location> previous = m_lastReported;
  m_lastReported = location;
  m_delegate->locationManagerDidUpdateToLocation(*this, *location, previous);
}

}  // namespace host
