/*
 * Drives a GeoClue2 client over the system bus through a chain of asynchronous calls: get a
 * client, give it the application's name, set the accuracy, start it. Each reply leads to the next
 * call through step(), which drops replies of an outdated attempt. Once the client runs, a
 * LocationUpdated signal leads to a read of the location's properties, and a valid position goes
 * to the located handler. m_wanted outlives the service's absence, so its return begins the chain
 * anew.
 */
#include "GeoClue.h"

#include <host/Log.h>

#include <cstring>

namespace host {

namespace {

const char SERVICE[] = "org.freedesktop.GeoClue2";
const char MANAGER_PATH[] = "/org/freedesktop/GeoClue2/Manager";
const char MANAGER_INTERFACE[] = "org.freedesktop.GeoClue2.Manager";
const char CLIENT_INTERFACE[] = "org.freedesktop.GeoClue2.Client";
const char LOCATION_INTERFACE[] = "org.freedesktop.GeoClue2.Location";
const char FALLBACK[] = "location services are off";

// GeoClue2's accuracy level (GClueAccuracyLevel) for fixes at least metres close.
uint32_t accuracyLevel(double metres) {
  const uint32_t EXACT = 8, STREET = 6, NEIGHBORHOOD = 5, CITY = 4, COUNTRY = 1;
  // Written as a negation so that NaN, too, asks for EXACT. 999 gives EXACT, exactly 1000 STREET,
  // 3000 NEIGHBORHOOD, 15000 CITY and 20000 COUNTRY.
  if (!(metres >= 1000)) return EXACT;
  if (metres <= 1000) return STREET;
  if (metres <= 5000) return NEIGHBORHOOD;
  return metres <= 15000 ? CITY : COUNTRY;
}

}  // namespace

GeoClue::GeoClue(std::string desktopId, Handlers handlers)
    : m_desktopId(std::move(desktopId)),
      m_handlers(std::move(handlers)),
      m_client(G_BUS_TYPE_SYSTEM, SERVICE, dbus::ServiceClient::Activation::START_SERVICE,
               [this](bool present) { presenceChanged(present); }) {
  m_client.subscribe(CLIENT_INTERFACE, "LocationUpdated", nullptr,
                     [this](const char* path, GVariant* parameters) { locationUpdated(path, parameters); });
}

// The level is kept for later starts too: with the service absent nothing is sent now, and
// presenceChanged starts the client once it arrives.
void GeoClue::start(double accuracyMetres) {
  if (m_wanted) return;
  m_wanted = true;
  m_accuracyLevel = accuracyLevel(accuracyMetres);
  if (m_present) startClient();
}

void GeoClue::stop() {
  if (!m_wanted) return;
  m_wanted = false;
  // Outdates the replies still under way, so that a GetClient answer arriving after the stop
  // cannot set m_clientPath or carry the chain on.
  ++m_attempt;
  if (!m_clientPath.empty())
    m_client.call(m_clientPath.c_str(), CLIENT_INTERFACE, "Stop", nullptr, "()",
                  [](GVariant*, const GError*) {});
  m_clientPath.clear();
}

void GeoClue::presenceChanged(bool present) {
  m_present = present;
  if (present) {
    m_wasPresent = true;
    if (m_wanted) startClient();
    return;
  }
  ++m_attempt;
  m_clientPath.clear();
  // Absence is a failure only for a service that was there before. m_wanted stays set, so its
  // return starts a new client.
  if (m_wanted && m_wasPresent) {
    fail(LocationError::LOCATION_UNKNOWN, "GeoClue2 left the system bus");
    return;
  }
  m_log.write("location: GeoClue2 %s the system bus; %s", m_wasPresent ? "left" : "is not on", FALLBACK);
}

void GeoClue::startClient() {
  const unsigned attempt = ++m_attempt;
  m_refused = false;
  m_client.call(MANAGER_PATH, MANAGER_INTERFACE, "GetClient", nullptr, "(o)",
                step(attempt, [this, attempt](GVariant* reply) {
                  const char* path = nullptr;
                  g_variant_get(reply, "(&o)", &path);
                  // The path is borrowed from reply, hence the copy.
                  m_clientPath = path;
                  nameClient(attempt);
                }));
}

// The service wants the application's name before it starts a client.
void GeoClue::nameClient(unsigned attempt) {
  m_client.setProperty(m_clientPath.c_str(), CLIENT_INTERFACE, "DesktopId",
                       g_variant_new_string(m_desktopId.c_str()),
                       step(attempt, [this, attempt](GVariant*) { askForAccuracy(attempt); }));
}

void GeoClue::askForAccuracy(unsigned attempt) {
  m_client.setProperty(m_clientPath.c_str(), CLIENT_INTERFACE, "RequestedAccuracyLevel",
                       g_variant_new_uint32(m_accuracyLevel), step(attempt, [this, attempt](GVariant*) {
                         m_client.call(m_clientPath.c_str(), CLIENT_INTERFACE, "Start", nullptr, "()",
                                       step(attempt, [](GVariant*) {}));
                       }));
}

dbus::ServiceClient::ReplyHandler GeoClue::step(unsigned attempt, std::function<void(GVariant*)> next) {
  return [this, attempt, next = std::move(next)](GVariant* reply, const GError* error) {
    // Compared before the reply or error is looked at, so an outdated failure neither marks the
    // service as refused nor reaches the handler.
    if (attempt != m_attempt) return;
    if (reply) {
      next(reply);
      return;
    }
    // Settled before fail() calls the handler, which then already finds isAvailable() false.
    m_refused = true;
    m_clientPath.clear();
    // Null when the error did not come from the remote side; that counts as LOCATION_UNKNOWN, and
    // g_free accepts null.
    gchar* name = g_dbus_error_get_remote_error(error);
    const bool denied = name && std::strcmp(name, "org.freedesktop.DBus.Error.AccessDenied") == 0;
    g_free(name);
    fail(denied ? LocationError::DENIED : LocationError::LOCATION_UNKNOWN,
         "GeoClue2 did not start: " + dbus::reason(error));
  };
}

void GeoClue::locationUpdated(const char* clientPath, GVariant* parameters) {
  // Without a client m_clientPath is empty and matches no object path. The type is checked because
  // g_variant_get requires a value that fits its format.
  if (!m_wanted || m_clientPath != clientPath || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oo)")))
    return;
  const char* location = nullptr;
  g_variant_get(parameters, "(o&o)", nullptr, &location);
  const unsigned attempt = m_attempt;
  m_client.getProperties(location, LOCATION_INTERFACE, [this, attempt](GVariant* reply, const GError* error) {
    if (attempt != m_attempt) return;
    if (!reply) {
      m_log.write("location: GeoClue2 gave no position (%s)", dbus::reason(error).c_str());
      return;
    }
    // The child comes with a reference of its own, released after the reading.
    GVariant* properties = g_variant_get_child_value(reply, 0);
    readLocation(properties);
    g_variant_unref(properties);
  });
}

void GeoClue::readLocation(GVariant* properties) {
  Location location;
  // The lookup fails for a missing key and for a value that is no double; either leaves the
  // position incomplete.
  const bool complete = g_variant_lookup(properties, "Latitude", "d", &location.latitude) &&
                        g_variant_lookup(properties, "Longitude", "d", &location.longitude);
  if (complete && location.isValid()) {
    m_handlers.located(location);
    return;
  }
  if (!m_badPositionLogged)
    log("location: GeoClue2 gave a position without a valid latitude and longitude; it is left out");
  m_badPositionLogged = true;
}

void GeoClue::fail(LocationError::Code code, const std::string& reason) {
  m_log.write("location: %s; %s", reason.c_str(), FALLBACK);
  m_handlers.failed(LocationError{code, reason});
}

}  // namespace host
