/*
 * Loading the view starts one request, and each URL the connection announces overwrites the stored
 * one, so the last one seen is what gets opened. A finished load opens it on a later main-loop
 * turn, while a failure is logged and opens nothing. Both endings queue the completion operation.
 */
#include "LMRedirectViewController.h"

#include "LMOutsideLink.h"

#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/SystemLog.h>

using host::ui::ActivityIndicator;
using host::ui::View;

LMRedirectViewController::LMRedirectViewController(host::ui::Object* delegate, std::string redirectUrl)
    : m_redirectUrl(std::move(redirectUrl)), m_delegate(delegate) {}

LMRedirectViewController::~LMRedirectViewController() {
  // The connection would otherwise call back into a controller that is gone.
  host::HttpClient::shared().cancel(m_connection);
  // Queued blocks capture this and would otherwise run on a destroyed controller.
  host::RunLoop::main().cancelPerforms(this);
  if (m_activityIndicator) m_activityIndicator->removeFromSuperview();
  // Taken down on every system: a cover left on the window would keep every touch from the game.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMRedirectViewController::loadView() {
  auto cover = host::ui::make<View>(host::Screen::main().applicationFrame());
  cover->setBackgroundColor(host::ui::Color::black());
  cover->setOpaque(false);
  cover->setAlpha(0.8f);
  cover->setUserInteractionEnabled(true);
  m_activityIndicator = host::ui::make<ActivityIndicator>(ActivityIndicator::WHITE);
  m_activityIndicator->setFrame(host::Rect{0, 0, 40, 40});
  m_activityIndicator->setCenter(cover->center());
  m_activityIndicator->startAnimating();
  cover->addSubview(m_activityIndicator);
  setView(cover);
}

void LMRedirectViewController::viewDidLoad() {
  host::HttpRequest request;
  request.url = m_redirectUrl;
  request.limits.deadlineSeconds = REDIRECT_SECONDS;
  m_connection = host::HttpClient::shared().start(request, this);
  // No connection means no callback will follow, so the failure path is run by hand to get the
  // completion operation queued.
  if (!m_connection) didFailWithError("cannot load " + m_redirectUrl);
}

void LMRedirectViewController::willSendRequest(const std::string& url) {
  // For a chain A, B, C the field ends as C.
  m_redirectUrl = url;
}

void LMRedirectViewController::didFinishLoading() {
  m_connection = 0;
  host::RunLoop::main().perform([this] { openFinalRedirectLinkUrl(); }, this);
}

void LMRedirectViewController::didFailWithError(const std::string& message) {
  m_connection = 0;
  host::SystemLog::write("[LMRedirectViewController] " + message);
  runCompletionOperation();
}

void LMRedirectViewController::openFinalRedirectLinkUrl() {
  // This only queues the operation, so the URL below is handed on before the owner can drop this
  // controller.
  runCompletionOperation();
  if (m_redirectUrl.empty()) return;
  openOutsideLink(m_redirectUrl);
  m_redirectUrl.clear();
}

// The delegate runs its operation on a later turn: it may well drop this controller.
void LMRedirectViewController::runCompletionOperation() {
  host::RunLoop::main().perform(
      [this] {
        // Checked when the block runs, so a delegate cleared after queuing still stops the
        // operation.
        if (m_delegate && m_redirectDidComplete) m_redirectDidComplete();
      },
      this);
}
