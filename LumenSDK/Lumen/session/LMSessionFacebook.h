#ifndef LMSESSIONFACEBOOK_H
#define LMSESSIONFACEBOOK_H

#include "LMClientPart.h"
#include "LMFacebook.h"
#include "LMFacebookDelegate.h"

#include <host/Value.h>

#include <memory>
#include <string>

class LMClientSettings;
class LMDataStore;

// The session's Facebook side: the Facebook object, the log-in in its two modes, the publish
// dialog, message posts, log-out and the player's information for the link actions, and the
// service pages that follow the Facebook client's answers. The client makes it with its settings
// (the application id, the service base) and its data store ("fbpermission"); the session passes
// the link actions' requests on to it. Main thread only.
class LMSessionFacebook : public host::FacebookSessionDelegate,
                          public host::FacebookRequestDelegate,
                          public host::FacebookDialogDelegate {
 public:
  // The modes of a log-in request: log in, or log in and then publish.
  static constexpr int FACEBOOK_MODE_LOGIN = 1;
  static constexpr int FACEBOOK_MODE_PUBLISH = 2;
  // The key of the publish data in a mode-2 request's info.
  static const char* const FACEBOOK_PUBLISH_INFO;  // "publishinfo"

  ~LMSessionFacebook() override = default;
  LMSessionFacebook(const LMSessionFacebook&) = delete;
  LMSessionFacebook& operator=(const LMSessionFacebook&) = delete;

  // Makes the Facebook object and clears the pending-input and log-out-refresh marks.
  void facebookInitialise();
  // The client keeps no token of its own beyond the Facebook object's: these do nothing.
  void facebookRestoreAccessTokenAndExpirationDate() {}
  void facebookStoreAccessTokenAndExpirationDate() {}
  void facebookSyncClientTokenWithServerToken(const std::string&) {
    facebookStoreAccessTokenAndExpirationDate();
  }
  LMFacebook& getFacebook() const { return *m_facebook; }
  LMFacebookDelegate* facebookDelegate() const { return m_facebookDelegate; }
  // The navigation controller told of Facebook changes (not owned).
  void setFacebookDelegate(LMFacebookDelegate* delegate) { m_facebookDelegate = delegate; }
  int facebookRequestMode() const { return m_facebookRequestMode; }
  const host::Dictionary& facebookRequestInfo() const { return m_facebookRequestInfo; }
  // A log-in or dialog the client opened is waiting for the user; new requests are refused.
  bool userWasAskedForFacebookInput() const { return m_userWasAskedForFacebookInput; }
  // Opens the log-in for mode (FACEBOOK_MODE_...) keeping info; refused while input is pending.
  void facebookDisplayLoginDialogForMode(int mode, const host::Dictionary& info);
  // The "stream.publish" dialog with the pending info's publish data; refused while input is
  // pending.
  void facebookDisplayPublishDialog();
  // The publish dialog with an attachment and action links made of the non-empty arguments.
  void facebookPostMessage(const std::string& message, const std::string& title, const std::string& titleUrl,
                           const std::string& caption, const std::string& actionName,
                           const std::string& actionUrl, const host::Array& media);
  // The publish dialog with the JSON texts (each left out when empty), whatever is pending.
  void facebookPostMessageWithAttachment(const std::string& attachment, const std::string& actionLinks);
  // refresh: the service's Facebook page is shown logged out afterwards; onClientOnly: Facebook
  // itself is not told.
  void facebookLogout(bool refresh, bool onClientOnly);
  // Asks Facebook for the player ("me"); the answer tells the service of the identity.
  void facebookRequestUserInformation();
  // host::FacebookSessionDelegate
  void fbDidLogin() override;
  void fbDidNotLogin(bool cancelled) override;
  void fbDidLogout() override;
  // host::FacebookRequestDelegate
  void requestDidLoad(host::FacebookRequest& request, const host::Value& result) override;
  void requestDidFail(host::FacebookRequest& request, const std::string& message) override;
  // host::FacebookDialogDelegate
  void dialogDidSucceed(const std::string& url) override;
  void dialogDidCancel() override;
  void dialogDidFail(const host::URLError& error) override;

 private:
  // Only the client makes one; settings are the client's, which outlive it.
  friend class LumenClient;
  LMSessionFacebook(const LMClientSettings& settings, LMPartHandle<LMDataStore> dataStore);

  // Stores "fbpermission" and writes the data store.
  void setFacebookPermission(const char* value);
  // A dialog ended: "fbpermission" as given, and the page reloaded when the answer was pending.
  void facebookDialogEnded(const char* permission);

  const LMClientSettings& m_settings;
  const LMPartHandle<LMDataStore> m_dataStore;
  const std::string m_serviceBaseUrl;
  std::unique_ptr<LMFacebook> m_facebook;
  LMFacebookDelegate* m_facebookDelegate = nullptr;  // not owned
  int m_facebookRequestMode = 0;
  host::Dictionary m_facebookRequestInfo;
  bool m_userWasAskedForFacebookInput = false;
  bool m_facebookDoLogoutRefresh = false;
};

#endif
