#include "LMSessionCredentials.h"

#include "LMDataStore.h"
#include "LMPrivateSession.h"

#include <host/Device.h>

std::string LMSessionCredentials::appId() const {
  return m_session.appId().value_or("");
}

std::string LMSessionCredentials::secretKey() const {
  return m_session.secretKey();
}

double LMSessionCredentials::appVersion() const {
  return m_session.version();
}

std::string LMSessionCredentials::deviceIdentifier() const {
  const std::optional<std::string> spoofed = m_session.dataStore()->spoofUdid();
  return spoofed ? *spoofed : host::Device::uniqueIdentifier();
}

std::optional<LMRequestCredentials::GameCenterPlayer> LMSessionCredentials::gameCenterPlayer() const {
  const bool supported = m_session.workaroundSettings().isYes(LMWorkaroundSettings::GAME_CENTER) &&
                         m_session.isGameCenterAvailableOnDevice();
  if (!supported || !m_session.gcPlayerID()) return std::nullopt;
  return GameCenterPlayer{*m_session.gcPlayerID(), m_session.gcPlayerAlias().value_or(""),
                          m_session.gcSecret().value_or("")};
}

std::string LMSessionCredentials::themeCapabilities() const {
  LMThemeManagerLink* themes = m_links.themeManager;
  return themes ? themes->themeCapsString().value_or("") : "";
}
