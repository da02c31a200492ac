#ifndef HOST_FACEBOOK_H
#define HOST_FACEBOOK_H

// Stands in for the platform's Facebook client: the log-in dialog (an OAuth 2.0 authorisation page
// in a web view that hands the access token back in its redirect), the web dialogs ("stream.publish"
// and others), graph and REST requests over HttpClient, and the access token with its expiry.
// Its service hosts are given by its owner (settings): the web host serves the dialogs and the
// log-in (its cookies are the log-in's), the API host the graph and REST requests.
// - A dialog shows a page on the top window (the key window, else the first) and is over when the
//   page leads to the redirect address, the close button is pressed or a load fails. It loads
//   HTTPS pages only; any other navigation is refused.
// - Requests carry the access token in an "Authorization: OAuth" header bound to the API host,
//   never in their URLs; the token is registered with SystemLog::hideSecret as soon as it is known.
// - The log-in's cookies are the web views' (the platform's shared cookie store, kept across runs
//   in the user data folder, see WebView.h); requests over HttpClient have that client's own.
// What it cannot do: no single sign-on through another application; the token is kept in memory
// only, for the run; no log-out of its own: its owner drops the token, expires the session and
// deletes the log-in host's cookies from both stores (WebView::deleteCookies,
// HttpClient::deleteCookies) as it sees fit. Main thread only; every callback comes on the main
// run loop.

#include <host/HttpClient.h>
#include <host/Value.h>
#include <host/WebView.h>
#include <host/ui/Button.h>
#include <host/ui/WebViewHost.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class Facebook;
class FacebookRequest;

// What the owner of a log-in hears; every operation is optional.
class FacebookSessionDelegate {
 public:
  virtual ~FacebookSessionDelegate() = default;
  virtual void fbDidLogin() {}
  // cancelled: the user closed the dialog or refused; otherwise the log-in failed.
  virtual void fbDidNotLogin(bool /*cancelled*/) {}
  virtual void fbDidLogout() {}
};

// What the sender of a graph or REST request hears; exactly one of the two, once.
class FacebookRequestDelegate {
 public:
  virtual ~FacebookRequestDelegate() = default;
  // result: the answer's JSON, or for a REST method answering a bare value, that value.
  virtual void requestDidLoad(FacebookRequest& request, const Value& result) = 0;
  // message describes the failure for the log; it never holds the token.
  virtual void requestDidFail(FacebookRequest& request, const std::string& message) = 0;
};

// What the opener of a web dialog hears; exactly one of the three, once.
class FacebookDialogDelegate {
 public:
  virtual ~FacebookDialogDelegate() = default;
  // url: the redirect the page ended on (its query tells what was done, e.g. "post_id").
  virtual void dialogDidSucceed(const std::string& url) = 0;
  virtual void dialogDidCancel() = 0;
  virtual void dialogDidFail(const URLError& error) = 0;
};

// The service hosts, each a host name with an optional ":port".
struct FacebookHosts {
  std::string web;
  std::string api;
};

// One graph or REST request; the Facebook object owns it until it is over.
class FacebookRequest : public HttpConnectionDelegate {
 public:
  // A graph or REST answer is a small JSON text.
  static constexpr HttpLimits LIMITS{size_t(1) << 20, 30};

  FacebookRequest(const HttpRequest& request, FacebookRequestDelegate* delegate, Facebook& owner);
  ~FacebookRequest() override;
  FacebookRequest(const FacebookRequest&) = delete;
  FacebookRequest& operator=(const FacebookRequest&) = delete;

  // The address, without the token.
  const std::string& url() const { return m_url; }
  bool isRunning() const;

  // HttpConnectionDelegate
  void didReceiveResponse(long status, const std::string& url) override;
  void didReceiveData(const char* bytes, size_t size) override;
  void didFinishLoading() override;
  void didFailWithError(const std::string& message) override;

 private:
  std::string m_url;
  FacebookRequestDelegate* m_delegate;
  Facebook& m_owner;
  HttpClient::ConnectionId m_connection = 0;
  long m_status = 0;
  std::string m_body;

  // The delegate hears once; the owner lets the request go afterwards.
  void finish(const std::optional<Value>& result, const std::string& failure);
};

// The page of a dialog with a close button in its top right corner, sized to the application
// frame less a margin and upright under the status bar: it turns with the interface, as the
// window's points do not.
class FacebookDialog : public ui::WebViewHost, public WebViewDelegate {
 public:
  // The answer a navigation to the redirect address carries.
  using Completion = std::function<void(const std::string& redirectUrl)>;
  using Cancellation = std::function<void()>;
  using Failure = std::function<void(const URLError& error)>;

  FacebookDialog(const std::string& url, const std::string& redirectUrl, Completion completed,
                 Cancellation cancelled, Failure failed);
  ~FacebookDialog() override;

  // On the top window; nothing when there is none.
  void show();
  // Off its window; no callback follows.
  void dismiss();
  // Above every other view of its window.
  void bringToFront();
  // The close button's action: cancels.
  void cancel();
  ui::Button* closeButton() const { return m_closeButton.get(); }

  // WebViewDelegate
  bool shouldStartLoad(WebView& view, const std::string& url, NavigationType type) override;
  void didFinishLoad(WebView&) override {}
  void didFailLoad(WebView& view, const URLError& error) override;

 private:
  std::string m_redirectUrl;
  Completion m_completed;
  Cancellation m_cancelled;
  Failure m_failed;
  ui::Ref<ui::Button> m_closeButton;
  bool m_over = false;

  // Takes the first answer only.
  bool takeOver();
  // Covers the application frame less the margin, turned for the status bar's orientation.
  void placeUpright();
};

class Facebook {
 public:
  // The address a log-in or dialog page leads to when it is done, on the web host.
  static const char* const REDIRECT_PATH;  // "/connect/login_success.html"

  explicit Facebook(FacebookHosts hosts);
  virtual ~Facebook();
  Facebook(const Facebook&) = delete;
  Facebook& operator=(const Facebook&) = delete;

  // Opens the log-in dialog for the application and the permissions (an open dialog goes first);
  // delegate (not owned) becomes the session delegate.
  void authorize(const std::string& appId, const std::vector<std::string>& permissions,
                 FacebookSessionDelegate* delegate);
  // Opens the web dialog of action with params (and the token while the session is valid).
  void dialog(const std::string& action, const std::map<std::string, std::string>& params,
              FacebookDialogDelegate* delegate);
  // GET of the graph path; delegate (not owned) may be null.
  FacebookRequest* requestWithGraphPath(const std::string& path, FacebookRequestDelegate* delegate);
  // A REST method with params by httpMethod ("GET" or "POST"); delegate (not owned) may be null.
  FacebookRequest* requestWithMethodName(const std::string& method,
                                         const std::map<std::string, std::string>& params,
                                         const std::string& httpMethod, FacebookRequestDelegate* delegate);

  const std::string& accessToken() const { return m_accessToken; }
  // Microseconds of Clock::now(); none: the token does not expire.
  const std::optional<int64_t>& expirationDate() const { return m_expirationDate; }
  void setAccessToken(const std::string& token, std::optional<int64_t> expirationDate);
  void forgetAccessToken() { setAccessToken("", std::nullopt); }
  // A token that has not expired.
  bool isSessionValid() const;

  FacebookSessionDelegate* sessionDelegate() const { return m_sessionDelegate; }
  void setSessionDelegate(FacebookSessionDelegate* delegate) { m_sessionDelegate = delegate; }
  const FacebookHosts& hosts() const { return m_hosts; }
  // The dialog open now, if any.
  FacebookDialog* openDialog() const { return m_dialog.get(); }
  // The requests not over yet.
  size_t pendingRequests() const { return m_requests.size(); }

 private:
  friend class FacebookRequest;

  FacebookHosts m_hosts;
  std::string m_appId;
  std::string m_accessToken;
  std::optional<int64_t> m_expirationDate;
  FacebookSessionDelegate* m_sessionDelegate = nullptr;
  ui::Ref<FacebookDialog> m_dialog;
  std::vector<std::unique_ptr<FacebookRequest>> m_requests;
  // Over, and released on the loop's next turn.
  std::vector<ui::Ref<FacebookDialog>> m_retiredDialogs;
  std::vector<std::unique_ptr<FacebookRequest>> m_retiredRequests;

  std::string redirectUrl() const;
  void openDialog(const std::string& url, FacebookDialog::Completion completed,
                  FacebookDialog::Cancellation cancelled, FacebookDialog::Failure failed);
  // The dialog goes on a later turn: its callback that asked for it returns first.
  void closeDialogLater();
  void releaseRetiredLater();
  void loginRedirected(const std::string& redirectUrl);
  FacebookRequest* startRequest(HttpRequest request, FacebookRequestDelegate* delegate);
  void requestOver(FacebookRequest& request);
};

}  // namespace host

#endif
