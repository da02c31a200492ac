#ifndef TWITTERDIALOGCONTROLLER_H
#define TWITTERDIALOGCONTROLLER_H

#include "OAuth.h"
#include "TwitterDialog.h"

#include <host/WebView.h>
#include <host/ui/ActivityIndicator.h>
#include <host/ui/ViewController.h>

#include <optional>
#include <string>

class TwitterDialogController;

// What the Twitter object hears from the authorisation dialog.
class TwitterViewControllerDelegate {
 public:
  virtual ~TwitterViewControllerDelegate() = default;
  virtual void twitterAuthoriseTokenWithVerifier(const std::string& pin) = 0;
  virtual void twitterRequestPin() = 0;
  virtual void twitterRequestTokenDidSucceed(TwitterDialogController& controller) = 0;
  virtual void twitterRequestTokenDidFail(TwitterDialogController& controller) = 0;
  virtual void twitterAuthorizeTokenDidSucceed(TwitterDialogController& controller) = 0;
  virtual void twitterAuthorizeTokenDidFail(TwitterDialogController& controller) = 0;
};

// The Twitter sign-in over the game: a dimmed layer with a spinner straight on the top window,
// then Twitter's authorisation page in a TwitterDialog. It keeps the user on Twitter's own HTTPS
// sign-in pages, reads the 7-digit PIN off the result page and hands it on; when it cannot, the
// user is sent to type it. Main thread only.
class TwitterDialogController : public host::ui::ViewController,
                                public OAuthTwitterCallbacks,
                                public host::WebViewDelegate {
 public:
  static const char* const POPOVERS_RECREATED_NOTIFICATION;  // "LMPopoverRecreatedPostOrientationChange"
  static const int PIN_LENGTH = 7;

  // Shows the dimmed layer at once on the key window (or the first window). delegate is not owned;
  // the context, whose settings name Twitter's hosts and whose device the dialog is laid out for,
  // outlives the controller.
  TwitterDialogController(TwitterViewControllerDelegate* delegate, TwitterContext& context);
  ~TwitterDialogController() override;

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation) override { return true; }
  // Brings the dialog above popovers rebuilt after a rotation.
  void popoversRecreatedPostOrientation();
  void createWebViewWithUrl(const std::string& url);
  // The authorisation page of a request token.
  std::string authorizationUrl(const std::string& requestToken) const;

  // OAuthTwitterCallbacks
  void requestTwitterTokenDidSucceed(OAuth& context) override;
  void requestTwitterTokenDidFail(OAuth& context) override;
  void authorizeTwitterTokenDidSucceed(OAuth& context) override;
  void authorizeTwitterTokenDidFail(OAuth& context) override;
  void dialogDidCancel() override;

  // host::WebViewDelegate
  bool shouldStartLoad(host::WebView& view, const std::string& url, host::NavigationType type) override;
  void didFinishLoad(host::WebView& view) override;
  void didFailLoad(host::WebView& view, const host::URLError& error) override;

  // Opens url in the system's browser.
  void doOpenUrl(const std::string& url);
  // The first run of exactly seven ASCII digits in the page's text that a byte follows.
  static std::optional<std::string> locateAuthPin(const std::string& pageText);
  std::optional<std::string> locateAuthPinInWebView(host::WebView& view);
  // Seven characters, all read as decimal integers one after another (each may carry a sign).
  static bool validateAuthPin(const std::optional<std::string>& pin);
  // A typed PIN goes on unchecked; an empty one ends the log-in as failed.
  void processManualPinEntry(const std::string& pin);
  // Removes the spinner, the web view and the layer; the controller stays to hear results.
  void closeDialog();

  TwitterDialog* webView() const { return m_twitterWebView.get(); }
  bool pinDisplayed() const { return m_pinDisplayed; }

 private:
  host::ui::Ref<host::ui::ActivityIndicator> m_activityIndicator;
  host::ui::Ref<TwitterDialog> m_twitterWebView;
  std::optional<std::string> m_lastUrlLoadRequest;
  TwitterViewControllerDelegate* m_delegate;
  TwitterContext& m_context;
  const std::string m_webOrigin;     // "https://" and Twitter's web host
  const std::string m_mobileOrigin;  // "https://" and Twitter's mobile host
  bool m_pinDisplayed = false;

  // The pages the dialog shows itself; every other address leaves it.
  bool isKeptPage(const std::string& url) const;
};

#endif
