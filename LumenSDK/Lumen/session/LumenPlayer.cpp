/*
 * Keeps one player record and a state that decides whether a new exchange with the service may
 * start. Downloads and posts end alike in fetchUpdateNotification, which takes the new record or
 * marks a failure. A new record is stored first, then applied to the badge, the social tokens and
 * the terms, and last announced to the delegate and the goods reader. Readings go through
 * record(), which starts a download when nothing is held. After a failure without a record,
 * downloads stay refused until reachabilityChanged resets the state or a post brings a record.
 */
#include "LumenPlayer.h"

#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMSessionLog.h"

#include <host/Application.h>
#include <host/Reachability.h>

namespace {

// The terms count as accepted when the record's text says "true" (or the service sends a boolean).
bool termsAccepted(const host::Value& accepted) {
  if (accepted.type() == host::Value::BOOLEAN) return accepted.boolValue();
  // The word may stand anywhere in the text but must be in lower case: "true,2" counts as
  // accepted, "True" does not.
  return accepted.stringValue().find("true") != std::string::npos;
}

template <typename Collection>
std::optional<Collection> nonEmpty(const Collection* collection) {
  // A null pointer, which stands for a value of another kind, and an empty collection both become
  // none. The result is a copy, so it stays valid when the record is replaced.
  return collection && !collection->empty() ? std::optional<Collection>(*collection) : std::nullopt;
}

}  // namespace

LumenPlayer& LumenPlayer::sharedInstance() {
  return LMClientPart<LumenPlayer>::current().get();
}

void LumenPlayer::releaseSharedInstance() {
  LMClientPart<LumenPlayer>::current().release();
}

bool LumenPlayer::checkForSharedInstance() {
  return LMClientPart<LumenPlayer>::madeOrNull() != nullptr;
}

bool LumenPlayer::playerInfoIsUpToDate() {
  LMSessionLog::api("LumenPlayer playerInfoIsUpToDate");
  // The existence check comes first so that merely asking does not make the reader.
  return checkForSharedInstance() && sharedInstance().m_updateState == UPDATE_DONE;
}

LumenPlayer::LumenPlayer(LMReaderParts parts, LMPartHandle<LMLoginHandler> loginHandler,
                         LMPartHandle<LumenPlayerUpdateListener> virtualGoods, LumenPlayerLink& link)
    : m_parts(parts), m_loginHandler(loginHandler), m_virtualGoods(virtualGoods), m_link(link) {
  // The handler captures this; the destructor removes it again.
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Reachability::CHANGED_NOTIFICATION, nullptr,
      [this](const host::Notification&) { reachabilityChanged(); });
}

LumenPlayer::~LumenPlayer() {
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Updates -----------------------------------------------------------------------------------

void LumenPlayer::startUpdating() {
  LMSessionLog::api("LumenPlayer startUpdating");
  if (!m_playerData) updatePlayerInfo();
}

void LumenPlayer::updatePlayerInfo() {
  downloadPlayerDataFromUrl(urlForPlayerData());
}

void LumenPlayer::postPlayerData(std::shared_ptr<LMPlayerData> record) {
  // The post uses the same URL as a download, so its answer is found and handled in the same way.
  updatePlayerData(std::move(record), urlForPlayerData());
}

std::string LumenPlayer::urlForPlayerData() const {
  return m_parts.session->requestHeaders().playerDataUrl();
}

LMServerDataPtr LumenPlayer::dataFromFetchManager() const {
  return m_parts.fetchManager->serverDataForURL(urlForPlayerData());
}

void LumenPlayer::downloadPlayerDataFromUrl(const std::string& url) {
  // A refused call returns silently: no state changes and no delegate is told. This also lets
  // record() ask repeatedly while the first download is still running.
  if (m_updateState == UPDATE_FAILED_WITHOUT_RECORD || m_updateState == UPDATE_RUNNING) return;
  // Set before queueing, so that a completion arriving during the call would not have its final
  // state overwritten.
  m_updateState = UPDATE_RUNNING;
  m_parts.fetchManager->clearUrlFromCache(url);
  LMReaderFetch::queue(*m_parts.fetchManager, this, std::make_shared<LMPlayerData>(url),
                       LMFetchManager::PRIORITY_PLAYER_DATA,
                       [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

void LumenPlayer::updatePlayerData(std::shared_ptr<LMPlayerData> record, const std::string& url) {
  // Unlike a download, a post is also let through after a failure without a record. A refused
  // record is dropped, and the caller hears nothing of it.
  if (m_updateState == UPDATE_RUNNING) return;
  m_updateState = UPDATE_RUNNING;
  // The answer is looked up by URL on completion, so the record must carry the URL that is cleared
  // and observed here.
  record->set_url(url);
  LMFetchManager& fetchManager = *m_parts.fetchManager;
  fetchManager.clearUrlFromCache(url);
  // Observed before queueing, so that the completion cannot be missed.
  observeCompletion(url);
  fetchManager.queueServerDataForPost(std::move(record));
}

void LumenPlayer::observeCompletion(const std::string& url) {
  LMReaderFetch::observe(*m_parts.fetchManager, this, url,
                         [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

// --- Completion --------------------------------------------------------------------------------

void LumenPlayer::fetchUpdateNotification(const host::Notification& notice) {
  // An answer that did not decode is filed as its request, without data: it is no record.
  auto arrived = std::dynamic_pointer_cast<LMPlayerData>(
      m_parts.fetchManager->serverDataForURL(LMReaderFetch::url(notice)));
  // All three conditions must hold. Status 1 alone is not enough, since recordArrived reads the
  // main dictionary without testing it for null.
  if (LMReaderFetch::status(notice) == 1 && arrived && arrived->dataAvailable())
    recordArrived(std::move(arrived));
  else
    updateFailed();
}

void LumenPlayer::recordArrived(std::shared_ptr<LMPlayerData> record) {
  // Record and state are in place before anyone is told, so a delegate that reads the player from
  // its callback sees the new values and starts no further download.
  m_playerData = std::move(record);
  m_updateState = UPDATE_DONE;
  LMPrivateSession& session = *m_parts.session;
  const int32_t badge = m_playerData->badge();
  // A count of 0 leaves the icon's present number alone, and the session's workaround setting can
  // turn the update off altogether.
  if (badge != 0 && !session.workaroundSettings().isYes(LMWorkaroundSettings::NO_ICON_BADGE))
    host::Application::shared().setApplicationIconBadgeNumber(badge);

  const host::Dictionary& data = *m_playerData->_mainDataDictionary();
  m_link.facebookSyncClientTokenWithServerToken(host::Value::lookup(data, "facebooktoken").stringValue());
  m_link.twitterSyncClientTokenWithServerToken(host::Value::lookup(data, "twitterid").stringValue(),
                                               host::Value::lookup(data, "twittertoken").stringValue());
  const host::Value& accepted = host::Value::lookup(data, "termsAccepted");
  // Without the key neither handler method is called, so silence from the service does not count
  // as declining.
  if (!accepted.isNull()) {
    if (termsAccepted(accepted))
      m_loginHandler->tosWereAccepted();
    else
      m_loginHandler->tosWereDeclined();
  }
  tellDelegates(true);
}

void LumenPlayer::updateFailed() {
  // Both failures make playerInfoIsUpToDate false, but only the one without a record blocks
  // further downloads; with an older record the next updatePlayerInfo may try again at once.
  m_updateState = m_playerData ? UPDATE_FAILED_WITH_RECORD : UPDATE_FAILED_WITHOUT_RECORD;
  tellDelegates(false);
}

void LumenPlayer::tellDelegates(bool success) {
  if (m_delegate) m_delegate->lumenPlayerInfoUpdatedWithSuccess(success, *this);
  // Called even when no delegate is set, so the goods reader hears of failures too.
  m_virtualGoods->lumenPlayerUpdateFinishedWithSuccess(success);
}

void LumenPlayer::reachabilityChanged() {
  // Only the block is lifted here. The download itself starts with the next reading or update
  // call.
  if (m_parts.session->reachabilityStatus() != 0 && m_updateState == UPDATE_FAILED_WITHOUT_RECORD)
    m_updateState = UPDATE_IDLE;
}

// --- The record --------------------------------------------------------------------------------

bool LumenPlayer::isSignedIn() const {
  return m_loginHandler->isUserLoggedIn();
}

const LMPlayerData* LumenPlayer::record() {
  // Usually this still returns null on the first call, because the download finishes later. The
  // pointer belongs to m_playerData and must not be kept beyond a change of record.
  if (!m_playerData) startUpdating();
  return m_playerData.get();
}

bool LumenPlayer::isLumenUser() {
  const LMPlayerData* player = record();
  // Any value that is not null counts here, while alias() reads the same field and needs a string,
  // so a player can be a user without having an alias.
  return player && !player->lumenUser().isNull();
}

bool LumenPlayer::isFacebookUser() {
  const LMPlayerData* player = record();
  return player && player->facebookUser();
}

bool LumenPlayer::isTwitterUser() {
  const LMPlayerData* player = record();
  return player && player->twitterUser();
}

unsigned LumenPlayer::numberOfLumenFriends() {
  const LMPlayerData* player = record();
  // An absent count of -1 becomes 4294967295 with a 32-bit unsigned, so callers must sort that out
  // before comparing or adding.
  return player ? unsigned(player->lumenFriends()) : 0;
}

unsigned LumenPlayer::numberOfLumenFriendsWithGame() {
  const LMPlayerData* player = record();
  return player ? unsigned(player->gameFriends()) : 0;
}

std::optional<host::Array> LumenPlayer::gifts() {
  const LMPlayerData* player = record();
  return player ? nonEmpty(player->gifts().array()) : std::nullopt;
}

std::optional<host::Dictionary> LumenPlayer::giftsLeftToSend() {
  const LMPlayerData* player = record();
  return player ? nonEmpty(player->giftsLeft().dictionary()) : std::nullopt;
}

std::optional<std::string> LumenPlayer::alias() {
  const LMPlayerData* player = record();
  const std::string* name = player ? player->lumenUser().string() : nullptr;
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

unsigned LumenPlayer::badgeNumber() {
  const LMPlayerData* player = record();
  return player ? unsigned(player->badge()) : 0;
}

std::optional<std::string> LumenPlayer::lumenPlayerId() {
  const LMPlayerData* player = record();
  return player ? player->lumenplayerid() : std::nullopt;
}

std::optional<host::Array> LumenPlayer::lumenFriendIds() {
  const LMPlayerData* player = record();
  return player ? nonEmpty(player->lumenfriendids().array()) : std::nullopt;
}

// --- The session's link ------------------------------------------------------------------------

void LumenPlayerLink::updatePlayerInfo() {
  // The limits of downloadPlayerDataFromUrl apply here too: during a running update the request is
  // dropped, not queued for later.
  m_player->updatePlayerInfo();
}
