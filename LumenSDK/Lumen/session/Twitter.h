#ifndef TWITTER_H
#define TWITTER_H

#include "OAuth.h"
#include "TwitterContext.h"
#include "TwitterDialogController.h"

#include <memory>
#include <string>

// What the session hears of Twitter log-ins; every operation is optional.
class TwitterSessionDelegate {
 public:
  virtual ~TwitterSessionDelegate() = default;
  virtual void twitterDidLogin(OAuth& /*context*/) {}
  virtual void twitterDidNotLogin(bool /*cancelled*/) {}
  virtual void twitterDidLogout() {}
  virtual void twitterRequestPin() {}
};

// The client's Twitter object: its OAuth context with the application's consumer credentials
// (the client's settings), the log-in through the authorisation dialog, log-out and status posts.
// The context is loaded from its kept state at creation and saved when the object goes. Main
// thread only.
class Twitter : public TwitterViewControllerDelegate {
 public:
  // context outlives the Twitter object, which hands it to the dialogs it shows.
  explicit Twitter(TwitterContext& context);
  ~Twitter() override;
  Twitter(const Twitter&) = delete;
  Twitter& operator=(const Twitter&) = delete;

  // Starts a log-in (an earlier dialog is destroyed first); delegate is not owned.
  void authorizeWithDelegate(TwitterSessionDelegate* delegate);
  void processManualPinEntry(const std::string& pin);
  bool isLoggedIn() const { return m_twitterOAuth->oauth_token_authorized(); }
  // Forgets and saves the context at once; Twitter itself is told nothing whatever onClientOnly.
  void logout(TwitterSessionDelegate* delegate, bool onClientOnly);
  // Posts the status when logged in.
  void postMessage(const std::string& message);
  // Authorises the context with the pair (not saved).
  void setAccessToken(const std::string& token, const std::string& secret);
  // The dialog's views go; the controller stays to hear the typed PIN.
  void closeDialog();
  void destroyDialog();

  OAuth& oauth() const { return *m_twitterOAuth; }
  TwitterDialogController* dialogController() const { return m_dialogController.get(); }

  // TwitterViewControllerDelegate
  void twitterAuthoriseTokenWithVerifier(const std::string& pin) override;
  void twitterRequestPin() override;
  void twitterRequestTokenDidSucceed(TwitterDialogController&) override {}
  void twitterRequestTokenDidFail(TwitterDialogController& controller) override;
  void twitterAuthorizeTokenDidSucceed(TwitterDialogController& controller) override;
  void twitterAuthorizeTokenDidFail(TwitterDialogController& controller) override;

 private:
  TwitterContext& m_context;
  std::unique_ptr<OAuth> m_twitterOAuth;
  TwitterSessionDelegate* m_sessionDelegate = nullptr;
  host::ui::Ref<TwitterDialogController> m_dialogController;

  // Later on the main loop: the dialog's callback that asked for it returns first.
  void later(void (Twitter::*step)());
  void closeDialogForTypedPin();
};

#endif
