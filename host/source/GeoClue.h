#ifndef HOST_SOURCE_GEOCLUE_H
#define HOST_SOURCE_GEOCLUE_H

// GeoClue2, the desktop's location service on the system bus, for LocationManager, private to
// host's core. While started, its client (asked for once the service is on the bus, started again
// when the service comes back) tells each fix as it comes; a start the service refuses or fails,
// and the service leaving the bus while started, are failures, each with a line in the log. Main
// thread.

#include "DBusClient.h"

#include <host/LocationManager.h>

#include <cstdint>
#include <functional>
#include <string>

namespace host {

class GeoClue {
 public:
  struct Handlers {
    std::function<void(const Location&)> located;
    std::function<void(const LocationError&)> failed;
  };

  // desktopId names the application to the service (and to the agent that asks the user).
  GeoClue(std::string desktopId, Handlers handlers);

  // Whether the service is on the bus and has not refused the last start.
  bool isAvailable() const { return m_present && !m_refused; }
  // Asks for fixes at least accuracyMetres close (0: as close as there are), from now on or once the
  // service comes; again while started: nothing.
  void start(double accuracyMetres);
  void stop();

 private:
  std::string m_desktopId;
  Handlers m_handlers;
  dbus::ServiceClient m_client;
  dbus::ServiceLog m_log;
  bool m_present = false;
  bool m_wasPresent = false;
  bool m_refused = false;
  bool m_wanted = false;
  uint32_t m_accuracyLevel = 0;
  std::string m_clientPath;  // the client being started or started; "" none
  // Counts starts and stops, so that the replies of an abandoned start are dropped.
  unsigned m_attempt = 0;
  bool m_badPositionLogged = false;

  void presenceChanged(bool present);
  void startClient();
  // A handler for the reply of one step of a start: next runs with the reply unless the start was
  // abandoned or the step failed.
  dbus::ServiceClient::ReplyHandler step(unsigned attempt, std::function<void(GVariant* reply)> next);
  void nameClient(unsigned attempt);
  void askForAccuracy(unsigned attempt);
  void locationUpdated(const char* clientPath, GVariant* parameters);
  void readLocation(GVariant* properties);
  void fail(LocationError::Code code, const std::string& reason);
};

}  // namespace host

#endif
