#ifndef LMSESSIONTWITTER_H
#define LMSESSIONTWITTER_H

#include "LMClientPart.h"
#include "LMTwitterDelegate.h"
#include "Twitter.h"

#include <memory>
#include <string>
#include <vector>

class LMClientSettings;
class LMPrivateSession;

// The session's Twitter side: the Twitter object, log-in, PIN entry and log-out for the link
// actions, composing and posting statuses, and the service pages that follow the Twitter object's
// results. The client makes it with its settings (the service base) and the session, the Twitter
// object's context (TwitterContext); the screens ask the client for it. Main thread only.
class LMSessionTwitter : public TwitterSessionDelegate {
 public:
  // The status limit, and the tag composing adds where there is room.
  static const size_t TWITTER_STATUS_LIMIT = 140;
  static const char* const TWITTER_TAG;  // "#quillon"

  ~LMSessionTwitter() override = default;
  LMSessionTwitter(const LMSessionTwitter&) = delete;
  LMSessionTwitter& operator=(const LMSessionTwitter&) = delete;

  void twitterInitialise();
  // The client keeps no token of its own beyond the Twitter object's: these do nothing.
  void twitterRestoreAccessTokenAndExpirationDate() {}
  void twitterStoreAccessTokenAndExpirationDate() {}
  void twitterSyncClientTokenWithServerToken(const std::string&, const std::string&) {
    twitterStoreAccessTokenAndExpirationDate();
  }
  Twitter& twitter() const { return *m_twitter; }
  LMTwitterDelegate* twitterDelegate() const { return m_twitterDelegate; }
  // The navigation controller told of Twitter changes (not owned).
  void setTwitterDelegate(LMTwitterDelegate* delegate) { m_twitterDelegate = delegate; }
  void twitterLogin();
  void twitterProcessManualPinEntry(const std::string& pin);
  void twitterLogout(bool refresh, bool onClientOnly);
  // The first length - 3 characters and "..."; "" for a length under 4.
  static std::string twitterTrimMessage(const std::string& message, size_t length);
  // The status a message, an address and a tag text (empty when none) make within the limit; ""
  // when nothing is to be posted.
  static std::string twitterComposeMessage(const std::string& message, const std::string& url,
                                           const std::string& tags);
  void twitterPostMessage(const std::string& message, const std::string& url = "");
  // Each tag becomes " #" and the tag.
  void twitterPostMessage(const std::string& message, const std::string& url,
                          const std::vector<std::string>& tagList);
  void twitterPostMessage(const std::string& message, const std::string& url, const std::string& tags);
  // TwitterSessionDelegate
  void twitterDidLogin(OAuth& context) override;
  void twitterDidNotLogin(bool cancelled) override;
  void twitterDidLogout() override;
  void twitterRequestPin() override;

 private:
  // Only the client makes one; settings are the client's, which outlive it. The session goes no
  // sooner than this part (its end releases it).
  friend class LumenClient;
  LMSessionTwitter(const LMClientSettings& settings, LMPartHandle<LMPrivateSession> session);

  const LMPartHandle<LMPrivateSession> m_session;
  const std::string m_serviceBaseUrl;
  std::unique_ptr<Twitter> m_twitter;
  LMTwitterDelegate* m_twitterDelegate = nullptr;  // not owned
  bool m_twitterDoLogoutRefresh = false;
};

#endif
