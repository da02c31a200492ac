#ifndef LMSESSIONCREDENTIALS_H
#define LMSESSIONCREDENTIALS_H

#include "LMClientSettings.h"
#include "LMRequestHeaders.h"

#include <cstdint>
#include <mutex>

class LMSessionState;
struct LMSessionLinks;

// What the request headers and signatures read of the session: the service host and signing
// strings of the client's settings, and the session's application credentials, device identifier,
// Game Center player and theme, each asked at the time of the request.
class LMSessionCredentials : public LMRequestCredentials {
 public:
  // links: where the theme that names the capabilities is installed.
  LMSessionCredentials(const LMSessionState& session, const LMClientSettings& settings,
                       const LMSessionLinks& links)
      : m_session(session),
        m_links(links),
        m_serviceHost(settings.serviceHost()),
        m_signingStrings(settings.signingStrings()) {}

  const std::string& serviceHost() const override { return m_serviceHost; }
  const std::string& appId() const override;
  std::string secretKey() const override;
  std::pair<std::string, std::string> signingStrings() const override { return m_signingStrings; }
  double appVersion() const override;
  // The data store's override when it is a string, else the device's own identifier. Kept, and
  // looked up again only when the override or the user-data folder may have changed.
  std::string deviceIdentifier() const override;
  // The sum of the change counts of the override and of the user-data folder: both only grow.
  uint64_t deviceIdentifierVersion() const override;
  // While Game Center support is on (setting 5 "YES" and Game Center on the device) and a player
  // id is known.
  std::optional<GameCenterPlayer> gameCenterPlayer() const override;
  std::string themeCapabilities() const override;

 private:
  const LMSessionState& m_session;
  const LMSessionLinks& m_links;
  const std::string m_serviceHost;
  const std::pair<std::string, std::string> m_signingStrings;

  // What deviceIdentifier found, and the change counts of its sources when it looked.
  struct KeptIdentifier {
    std::string identifier;
    uint64_t udidChanges = 0;
    uint64_t folderChanges = 0;
    bool found = false;
  };
  mutable std::mutex m_identifierMutex;
  mutable KeptIdentifier m_identifier;
};

#endif
