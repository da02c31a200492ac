#ifndef LUMENPLAYER_H
#define LUMENPLAYER_H

#include "LMPlayerData.h"
#include "LMReaderSupport.h"
#include "LMSessionLinks.h"

#include <host/NotificationCenter.h>
#include <host/Value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LMLoginHandler;
class LumenPlayer;
class LumenPlayerLink;

// Told of each finished update of the player record, whether it succeeded or not.
class LumenPlayerDelegate {
 public:
  virtual ~LumenPlayerDelegate() = default;
  virtual void lumenPlayerInfoUpdatedWithSuccess(bool success, LumenPlayer& player) {
    (void)success, (void)player;
  }
};

// Told after the delegate of each finished update of the player record: the goods reader, which
// reads its goods and balances from the record.
class LumenPlayerUpdateListener {
 public:
  virtual void lumenPlayerUpdateFinishedWithSuccess(bool success) = 0;

 protected:
  ~LumenPlayerUpdateListener() = default;
};

// Reads the signed-in player's record (profile, friends, gifts, badge count, identifiers, social
// log-ins, goods and balances) from the service through the fetch manager, and posts goods and
// balances back. A finished download brings the icon badge, the Twitter tokens and the terms of
// service in line with the record. Failures are told to the delegates; after a failure without a
// record, downloads wait for the network to come back. The client hands it the session, the fetch
// manager, the log-in handler, the goods reader it tells of each update and the session's link to
// it. Main thread, apart from sharedInstance.
class LumenPlayer {
 public:
  enum UpdateState {
    UPDATE_IDLE = 0,
    UPDATE_FAILED_WITHOUT_RECORD = 1,  // downloads wait for the network
    UPDATE_RUNNING = 2,                // a download or a post: nothing else starts
    UPDATE_DONE = 3,
    UPDATE_FAILED_WITH_RECORD = 4,  // the older record stays
  };

  static LumenPlayer& sharedInstance();
  static void releaseSharedInstance();
  static bool checkForSharedInstance();
  // The reader exists and its record is up to date.
  static bool playerInfoIsUpToDate();

  ~LumenPlayer();
  LumenPlayer(const LumenPlayer&) = delete;
  LumenPlayer& operator=(const LumenPlayer&) = delete;

  // Downloads the record when none is held.
  void startUpdating();
  // Downloads the record, also when one is held.
  void updatePlayerInfo();
  // Posts goods and balances; the service answers with the record.
  void postPlayerData(std::shared_ptr<LMPlayerData> record);

  // The login handler's view; needs no record.
  bool isSignedIn() const;
  // Readings of the record; without one each starts a download and answers false, 0 or none.
  bool isLumenUser();
  bool isFacebookUser();
  bool isTwitterUser();
  // The record's -1 for an absent count reads as all bits set.
  unsigned numberOfLumenFriends();
  unsigned numberOfLumenFriendsWithGame();
  // None when empty.
  std::optional<host::Array> gifts();
  std::optional<host::Dictionary> giftsLeftToSend();
  std::optional<std::string> alias();
  unsigned badgeNumber();
  std::optional<std::string> lumenPlayerId();
  // None when empty.
  std::optional<host::Array> lumenFriendIds();

  // The signed URL of the player's record.
  std::string urlForPlayerData() const;
  // What the fetch manager holds for that URL.
  LMServerDataPtr dataFromFetchManager() const;
  // Refused while an update runs or after a failure without a record.
  void downloadPlayerDataFromUrl(const std::string& url);
  // Refused while an update runs.
  void updatePlayerData(std::shared_ptr<LMPlayerData> record, const std::string& url);

  void fetchUpdateNotification(const host::Notification& notice);
  // A failure without a record lets downloads start again once the service is reachable.
  void reachabilityChanged();

  const std::shared_ptr<LMPlayerData>& playerData() const { return m_playerData; }
  int updateState() const { return m_updateState; }
  LumenPlayerDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LumenPlayerDelegate* delegate) { m_delegate = delegate; }
  int _updateState() const { return m_updateState; }
  void set_updateState(int state) { m_updateState = state; }
  const std::shared_ptr<LMPlayerData>& _playerData() const { return m_playerData; }
  void set_playerData(std::shared_ptr<LMPlayerData> record) { m_playerData = std::move(record); }

 private:
  friend class LumenClient;
  LumenPlayer(LMReaderParts parts, LMPartHandle<LMLoginHandler> loginHandler,
              LMPartHandle<LumenPlayerUpdateListener> virtualGoods, LumenPlayerLink& link);

  // The record, after starting a download when there is none.
  const LMPlayerData* record();
  void observeCompletion(const std::string& url);
  void recordArrived(std::shared_ptr<LMPlayerData> record);
  void updateFailed();
  // Both delegates hear how the update ended.
  void tellDelegates(bool success);

  const LMReaderParts m_parts;
  const LMPartHandle<LMLoginHandler> m_loginHandler;
  const LMPartHandle<LumenPlayerUpdateListener> m_virtualGoods;
  LumenPlayerLink& m_link;
  std::shared_ptr<LMPlayerData> m_playerData;
  int m_updateState = UPDATE_IDLE;
  LumenPlayerDelegate* m_delegate = nullptr;
};

// The session's way to the player reader, and what a change of player and a new record mean for
// Facebook and Twitter. The client installs the Facebook log-out and Twitter's tokens here as it
// makes the link; a handler left empty does nothing.
class LumenPlayerLink : public LMPlayerLink {
 public:
  // links: where the link installs itself.
  LumenPlayerLink(LMPartHandle<LumenPlayer> player, LMSessionLinks& links)
      : m_player(player), m_links(links) {}

  // Makes this link the session's player link.
  void installInSession() { m_links.player = this; }

  // The record is downloaded again (the reader is made when needed).
  void updatePlayerInfo() override;
  void facebookLogoutOnClientOnly() override { run(onFacebookLogoutOnClientOnly); }
  // The record's "facebooktoken" after each download.
  void facebookSyncClientTokenWithServerToken(const std::string& token) {
    if (onFacebookSyncClientToken) onFacebookSyncClientToken(token);
  }
  // The record's "twitterid" and "twittertoken" after each download.
  void twitterSyncClientTokenWithServerToken(const std::string& token, const std::string& secret) {
    if (onTwitterSyncClientToken) onTwitterSyncClientToken(token, secret);
  }

  std::function<void()> onFacebookLogoutOnClientOnly;
  std::function<void(const std::string& token)> onFacebookSyncClientToken;
  std::function<void(const std::string& token, const std::string& secret)> onTwitterSyncClientToken;

 private:
  static void run(const std::function<void()>& handler) {
    if (handler) handler();
  }

  const LMPartHandle<LumenPlayer> m_player;
  LMSessionLinks& m_links;
};

#endif
