/*
 * Answers the header code from the session's present state at each call. The device identifier is
 * the one answer worked out here that is kept: it is held under a mutex with the change counts of
 * its two sources and looked up again once either count has moved. deviceIdentifierVersion adds up
 * the same counts.
 */
#include "LMSessionCredentials.h"

#include "LMDataStore.h"
#include "LMSessionLinks.h"
#include "LMSessionState.h"

#include <host/Device.h>
#include <host/Paths.h>

const std::string& LMSessionCredentials::appId() const {
  // Static because the method returns a reference, which must outlive the call.
  static const std::string none;
  const std::optional<std::string>& appId = m_session.appId();
  return appId ? *appId : none;
}

std::string LMSessionCredentials::secretKey() const {
  return m_session.secretKey();
}

double LMSessionCredentials::appVersion() const {
  return m_session.version();
}

std::string LMSessionCredentials::deviceIdentifier() const {
  std::lock_guard<std::mutex> lock(m_identifierMutex);
  // The counts are read before the sources: a change between the two is seen at the next call.
  const uint64_t udidChanges = LMDataStore::udidChanges();
  const uint64_t folderChanges = host::Paths::userDataDirectoryChanges();
  // Without found, a first call with both counts at 0 would match the defaults and answer an empty
  // identifier.
  if (m_identifier.found && udidChanges == m_identifier.udidChanges &&
      folderChanges == m_identifier.folderChanges)
    return m_identifier.identifier;
  const std::optional<std::string> spoofed = m_session.dataStore()->spoofUdid();
  m_identifier = {spoofed ? *spoofed : host::Device::uniqueIdentifier(), udidChanges, folderChanges, true};
  return m_identifier.identifier;
}

uint64_t LMSessionCredentials::deviceIdentifierVersion() const {
  // Counts of 3 and 2 give 5, and a change to either gives 6; as neither falls, one cannot cancel
  // the other.
  return LMDataStore::udidChanges() + host::Paths::userDataDirectoryChanges();
}

std::optional<LMRequestCredentials::GameCenterPlayer> LMSessionCredentials::gameCenterPlayer() const {
  // The player id first: it is the cheapest look, and mostly there is none.
  if (!m_session.gcPlayerID()) return std::nullopt;
  const bool supported = m_session.workaroundSettings().isYes(LMWorkaroundSettings::GAME_CENTER) &&
                         m_session.isGameCenterAvailableOnDevice();
  if (!supported) return std::nullopt;
  // A missing alias or secret becomes "" and does not withhold the player.
  return GameCenterPlayer{*m_session.gcPlayerID(), m_session.gcPlayerAlias().value_or(""),
                          m_session.gcSecret().value_or("")};
}

std::string LMSessionCredentials::themeCapabilities() const {
  LMThemeManagerLink* themes = m_links.themeManager;
  return themes ? themes->themeCapsString().value_or("") : "";
}
