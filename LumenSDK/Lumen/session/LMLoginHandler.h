#ifndef LMLOGINHANDLER_H
#define LMLOGINHANDLER_H

#include "LMClientPart.h"
#include "LMDataStore.h"
#include "LMSessionLinks.h"

#include <host/NotificationCenter.h>

class LMPrivateSession;

// The player's standing with the service, kept in the data store across runs: whether the client's
// screens were ever opened on this device (which counts as logged in), whether the player accepted
// the terms of service, and when the screens were first opened in the current 12-hour window.
// Each flag is read from the store once per run and then answered from its cache. The client
// hands it the session's links (where a change of player reaches the pull-in overlay), its data
// store and its session, which sees it as its LMLoginLink. Main thread.
class LMLoginHandler : public LMLoginLink {
 public:
  // Seconds in the window of the first activation of the day.
  static const int FIRST_ACTIVATION_WINDOW = 43200;

  // The handler, created on first use (under a lock, so that two threads make one).
  static LMLoginHandler& sharedInstance();
  static void releaseSharedInstance();
  static bool checkForSharedInstance();

  ~LMLoginHandler() override;
  LMLoginHandler(const LMLoginHandler&) = delete;
  LMLoginHandler& operator=(const LMLoginHandler&) = delete;

  // A flag through its cache (0 not yet read, 1 NO, 2 YES); a missing entry reads as NO.
  bool getCachedBoolFrom(int& cache, const char* dataStoreKey);
  // Stores and writes the flag unless its cache holds the value already.
  void setCachedBoolTo(bool value, int& cache, const char* dataStoreKey);

  bool activatedUiProxy() {
    return getCachedBoolFrom(m_activatedUiCache, LMDataStore::LOGIN_HANDLER_UI_ACTIVATED);
  }
  void setActivatedUiProxy(bool activated) {
    setCachedBoolTo(activated, m_activatedUiCache, LMDataStore::LOGIN_HANDLER_UI_ACTIVATED);
  }
  bool tosAcceptedProxy() {
    return getCachedBoolFrom(m_tosAcceptedCache, LMDataStore::LOGIN_HANDLER_TOS_ACCEPTED);
  }
  void setTosAcceptedProxy(bool accepted) {
    setCachedBoolTo(accepted, m_tosAcceptedCache, LMDataStore::LOGIN_HANDLER_TOS_ACCEPTED);
  }
  bool isUserLoggedIn() override { return activatedUiProxy(); }
  bool isUserTOSAccepted() override { return tosAcceptedProxy(); }

  // Every opening of the screens; the first ever logs the player in.
  void uiHasBeenActivated() override;
  void tosWereAccepted();
  void tosWereDeclined();
  // Retries and restarts both post queues.
  void kickOffRetryOnCommsManagers();
  // Another player signed in.
  void userWasSwitched();
  // The player signed out (the screens' sign-out link).
  void userWasSignedOut();

  // Whether no first activation was stamped in the last 12 hours (a stamp exactly 12 hours old is
  // still inside).
  bool isFirstUiActivationToday();
  // false stamps the first activation of a window, true drops a stamp inside its window.
  void setIsFirstUiActivationToday(bool firstToday);

  // A completion notice of the fetch manager: a page fetched with the terms' answer records it.
  void fetchUpdateNotification(const host::Notification& notification);

 private:
  friend class LumenClient;
  LMLoginHandler(LMSessionLinks& links, LMPartHandle<LMDataStore> dataStore,
                 LMPartHandle<LMPrivateSession> session);
  // What both a change of player and a sign-out reset.
  void forgetPlayer();

  LMSessionLinks& m_links;
  const LMPartHandle<LMDataStore> m_dataStore;
  const LMPartHandle<LMPrivateSession> m_session;
  int m_activatedUiCache = 0;
  int m_tosAcceptedCache = 0;
};

#endif
