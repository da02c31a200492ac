#ifndef LMSESSIONSTATE_H
#define LMSESSIONSTATE_H

#include "LMClientPart.h"
#include "LMWorkaroundSettings.h"

#include <optional>
#include <string>

class LMDataStore;
class LMLoginLink;
class LMRequestHeaders;

// The session as the helpers it owns see it: its credentials, which every request carries, and
// Game Center, which signs the player in and sets the player the requests name. They read what the
// host started the session with, its workaround settings, the service and the parts it was handed,
// and the Game Center player. The session answers it; the helpers go with it.
class LMSessionState {
 public:
  // What the host started the session with: none, 0 and "" before.
  virtual const std::optional<std::string>& appId() const = 0;
  virtual double version() const = 0;
  virtual const std::string& secretKey() const = 0;
  virtual const LMWorkaroundSettings& workaroundSettings() const = 0;
  virtual LMPartHandle<LMDataStore> dataStore() const = 0;
  virtual LMPartHandle<LMLoginLink> loginHandler() const = 0;
  // The service base of every page, post and signed address: "https://<host>/lumen/".
  virtual const std::string& serviceBaseUrl() const = 0;
  // 0 not reachable, 1 over the cellular network, 2 over Wi-Fi (or a wire).
  virtual int reachabilityStatus() const = 0;
  virtual LMRequestHeaders& requestHeaders() = 0;
  virtual bool isGameCenterAvailableOnDevice() const = 0;
  // The Game Center player, as its log-in handling sets it; none until then.
  virtual const std::optional<std::string>& gcPlayerID() const = 0;
  virtual void set_gcPlayerID(std::optional<std::string> playerId) = 0;
  virtual const std::optional<std::string>& gcPlayerAlias() const = 0;
  virtual void set_gcPlayerAlias(std::optional<std::string> alias) = 0;
  virtual const std::optional<std::string>& gcSecret() const = 0;
  virtual void set_gcSecret(std::optional<std::string> secret) = 0;

 protected:
  ~LMSessionState() = default;
};

#endif
