/*
 * Keeps two yes/no flags and a time stamp in the data store and reacts to what changes them: the
 * screens opening, an answer to the terms, a change of player. Flags go through an int cache, so
 * the store is read once per run and written when a value changes. The terms' answer arrives as a
 * fetch notice whose URL is searched for it. Opening the screens for the first time and accepting
 * the terms both restart the post queues.
 */
#include "LMLoginHandler.h"

#include "LMClientPart.h"
#include "LMDataStore.h"
#include "LMPrivateSession.h"

#include <host/Clock.h>

#include <memory>
#include <mutex>

namespace {

const int NOT_READ = 0;
const int NO = 1;
const int YES = 2;

// The stamp counts seconds from 2001-01-01 00:00 UTC, the platform's reference date.
const double REFERENCE_DATE_SINCE_1970 = 978307200;

// The clock's microseconds become seconds before the shift: 978307260000000 gives 60.
double nowSinceReferenceDate() {
  return double(host::Clock::now()) / 1e6 - REFERENCE_DATE_SINCE_1970;
}

}  // namespace

LMLoginHandler& LMLoginHandler::sharedInstance() {
  return LMClientPart<LMLoginHandler>::current().get();
}

void LMLoginHandler::releaseSharedInstance() {
  LMClientPart<LMLoginHandler>::current().release();
}

bool LMLoginHandler::checkForSharedInstance() {
  return LMClientPart<LMLoginHandler>::madeOrNull() != nullptr;
}

LMLoginHandler::LMLoginHandler(LMSessionLinks& links, LMPartHandle<LMDataStore> dataStore,
                               LMPartHandle<LMPrivateSession> session)
    : m_links(links), m_dataStore(dataStore), m_session(session) {
  // The link is looked at only here, so a fetch manager set later is not observed.
  if (LMFetchManagerLink* fetchManager = m_links.fetchManager) {
    host::NotificationCenter::defaultCenter().addObserver(
        this, "", fetchManager->noticeSender(),
        [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
  }
}

// The observer's lambda holds this, so it must be gone before the object is.
LMLoginHandler::~LMLoginHandler() {
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

bool LMLoginHandler::getCachedBoolFrom(int& cache, const char* dataStoreKey) {
  if (cache == NOT_READ) cache = m_dataStore->valueForKey(dataStoreKey).boolValue() ? YES : NO;
  return cache == YES;
}

void LMLoginHandler::setCachedBoolTo(bool value, int& cache, const char* dataStoreKey) {
  const int wanted = value ? YES : NO;
  // An unread cache (0) equals neither 1 nor 2, so the first set of a run writes even a value the
  // store already holds.
  if (cache == wanted) return;
  LMDataStore& store = *m_dataStore;
  store.setValue(dataStoreKey, value);
  cache = wanted;
  store.writeToFile();
}

void LMLoginHandler::uiHasBeenActivated() {
  // Later openings stop here, so the retry and the history request are not repeated.
  if (activatedUiProxy()) return;
  kickOffRetryOnCommsManagers();
  // Logged in first: the history goes only to a logged-in player.
  setActivatedUiProxy(true);
  m_session->gameCenter().requestHistoricLeaderboardAndAchievementData();
}

void LMLoginHandler::tosWereAccepted() {
  setTosAcceptedProxy(true);
  kickOffRetryOnCommsManagers();
}

void LMLoginHandler::tosWereDeclined() {
  setTosAcceptedProxy(false);
}

void LMLoginHandler::kickOffRetryOnCommsManagers() {
  LMPrivateSession& session = *m_session;
  if (LMPostQueueLink* posts = session.postManager()) {
    posts->retryAllPosts();
    posts->startPosting();
  }
  // Null until the session's Game Center side has made its queue.
  if (LMGameCenterPostManager* reports = session.gameCenter().gameCenterPostManager()) {
    reports->retryAllPosts();
    reports->startPosting();
  }
}

void LMLoginHandler::userWasSwitched() {
  if (m_links.scorePosting) m_links.scorePosting->clearBuffers();
  if (m_links.player) m_links.player->facebookLogoutOnClientOnly();
  m_session->gameCenter().requestHistoricLeaderboardAndAchievementData();
  forgetPlayer();
  setIsFirstUiActivationToday(false);
}

void LMLoginHandler::userWasSignedOut() {
  if (m_links.scorePosting) m_links.scorePosting->clearBuffers();
  if (m_links.player) m_links.player->facebookLogoutOnClientOnly();
  forgetPlayer();
}

// Leaves the activated flag alone, so isUserLoggedIn answers as before.
void LMLoginHandler::forgetPlayer() {
  setTosAcceptedProxy(false);
  if (LMPlayerLink* player = m_links.player) player->updatePlayerInfo();
  if (LMPullTabLink* overlay = m_links.pullTab) overlay->userSignedInChange();
}

bool LMLoginHandler::isFirstUiActivationToday() {
  const host::Value stamp = m_dataStore->valueForKey(LMDataStore::LOGIN_HANDLER_UI_ACTIVATED_TIMER);
  // With a stamp of 1000, a time of 44200 is 43200 seconds on and still inside the window; 44201
  // is outside.
  return stamp.isNull() || nowSinceReferenceDate() - stamp.doubleValue() > FIRST_ACTIVATION_WINDOW;
}

void LMLoginHandler::setIsFirstUiActivationToday(bool firstToday) {
  // A stamp still inside its window is kept, so repeated calls with false do not prolong it.
  if (firstToday == isFirstUiActivationToday()) return;
  LMDataStore& store = *m_dataStore;
  if (firstToday)
    store.removeValueForKey(LMDataStore::LOGIN_HANDLER_UI_ACTIVATED_TIMER);
  else
    store.setValue(LMDataStore::LOGIN_HANDLER_UI_ACTIVATED_TIMER, nowSinceReferenceDate());
  store.writeToFile();
}

void LMLoginHandler::fetchUpdateNotification(const host::Notification& notification) {
  // Other statuses leave the stored answer untouched.
  if (notification.info("status").integerValue() != 1) return;
  const std::string url = notification.info("url").stringValue();
  // Looks anywhere in the URL; one holding both answers counts as accepted.
  if (url.find("termsAccepted=true") != std::string::npos)
    tosWereAccepted();
  else if (url.find("termsAccepted=false") != std::string::npos)
    tosWereDeclined();
}
