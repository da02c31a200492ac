#ifndef LUMENSDK_TESTS_LUMENTESTCREDENTIALS_H
#define LUMENSDK_TESTS_LUMENTESTCREDENTIALS_H

// Request credentials with plain fields, matching the test service's by default, and the client's
// settings for a started service.

#include "LMClientSettings.h"
#include "LMRequestHeaders.h"
#include "LumenTestService.h"

namespace lumentest {

// Settings that send the client's requests to service, signed with credentials' signing strings.
inline LMClientSettings serviceSettings(const LumenTestService& service,
                                        const ServiceCredentials& credentials) {
  LMClientSettings settings;
  settings.setServiceHost("127.0.0.1:" + std::to_string(service.port()));
  settings.setSigningStrings({credentials.signingStrings[0], credentials.signingStrings[1]});
  settings.setExtraCaFile(service.caFile());
  return settings;
}

struct TestCredentials : LMRequestCredentials {
  std::string host = "127.0.0.1";
  ServiceCredentials service;
  double version = 2.2;
  std::string udid = "device-1";
  std::optional<GameCenterPlayer> player;
  std::string themeCaps;

  const std::string& serviceHost() const override { return host; }
  const std::string& appId() const override { return service.appId; }
  std::string secretKey() const override { return service.secretKey; }
  std::pair<std::string, std::string> signingStrings() const override {
    return {service.signingStrings[0], service.signingStrings[1]};
  }
  double appVersion() const override { return version; }
  std::string deviceIdentifier() const override { return udid; }
  // Counts the changes of udid that it sees, as the session counts those of the identifier's sources.
  uint64_t deviceIdentifierVersion() const override {
    if (udid != m_versionedUdid) {
      m_versionedUdid = udid;
      ++m_udidVersion;
    }
    return m_udidVersion;
  }
  std::optional<GameCenterPlayer> gameCenterPlayer() const override { return player; }
  std::string themeCapabilities() const override { return themeCaps; }

 private:
  mutable std::string m_versionedUdid;
  mutable uint64_t m_udidVersion = 0;
};

}  // namespace lumentest

#endif
