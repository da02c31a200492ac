#ifndef LMREDIRECTVIEWCONTROLLER_H
#define LMREDIRECTVIEWCONTROLLER_H

#include <host/HttpClient.h>
#include <host/ui/ActivityIndicator.h>
#include <host/ui/ViewController.h>

#include <functional>
#include <string>

// Follows a link's redirect chain inside the application, under a dark cover with a spinner that
// keeps touches from the pages beneath, then lets the system open the last URL asked for as a link
// leaving the client (openOutsideLink: only a plain http, https or mailto URL, an alert when no
// program opens it). Affiliate links of the navigation controllers. Main thread; the network
// callbacks come on the main run loop.
class LMRedirectViewController : public host::ui::ViewController, public host::HttpConnectionDelegate {
 public:
  // The chain and its last page end within this time, or the cover goes.
  static constexpr int REDIRECT_SECONDS = 30;

  // delegate is not owned. The request starts once the view has loaded.
  LMRedirectViewController(host::ui::Object* delegate, std::string redirectUrl);
  ~LMRedirectViewController() override;

  host::ui::Object* delegate() const { return m_delegate; }
  // Clearing the delegate keeps the completion operation from running.
  void setDelegate(host::ui::Object* delegate) { m_delegate = delegate; }
  // Run on a later turn once the chain has ended, however it ended, while a delegate is set.
  void setRedirectDidComplete(std::function<void()> operation) {
    m_redirectDidComplete = std::move(operation);
  }

  // The last URL asked for; empty once it was handed on.
  const std::string& redirectUrl() const { return m_redirectUrl; }
  host::ui::ActivityIndicator* activityIndicator() const { return m_activityIndicator.get(); }

  // The application frame, black at alpha 0.8, taking touches, a small white spinner in its
  // centre.
  void loadView() override;
  // Starts the request for the redirect URL.
  void viewDidLoad() override;

  // The completion operation, then the last URL handed to the system.
  void openFinalRedirectLinkUrl();

  // host::HttpConnectionDelegate
  void willSendRequest(const std::string& url) override;
  void didReceiveResponse(long, const std::string&) override {}
  void didReceiveData(const char*, size_t) override {}
  void didFinishLoading() override;
  void didFailWithError(const std::string& message) override;

 private:
  host::ui::Ref<host::ui::ActivityIndicator> m_activityIndicator;
  std::string m_redirectUrl;
  host::ui::Object* m_delegate;
  std::function<void()> m_redirectDidComplete;
  host::HttpClient::ConnectionId m_connection = 0;

  void runCompletionOperation();
};

#endif
