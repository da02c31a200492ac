/*
 * Runs a log-in by joining an OAuth context, which does the token exchanges, to a dialog
 * controller, which shows the pages and finds the PIN. Results go from the context to the
 * controller and from there back here, where a granted token is saved and the session's delegate
 * told. Steps that take the dialog down are queued when one of its own callbacks asks for them.
 */
#include "Twitter.h"

#include <host/RunLoop.h>

Twitter::Twitter(TwitterContext& context)
    : m_context(context), m_twitterOAuth(std::make_unique<OAuth>(context.settings())) {
  m_twitterOAuth->loadOAuthTwitterContextFromUserDefaults();
}

Twitter::~Twitter() {
  // Queued steps hold a bare pointer to this object, so they are dropped before its members go.
  host::RunLoop::main().cancelPerforms(this);
  destroyDialog();
  m_twitterOAuth->saveOAuthTwitterContextToUserDefaults();
}

void Twitter::later(void (Twitter::*step)()) {
  host::RunLoop::main().perform([this, step] { (this->*step)(); }, this);
}

void Twitter::authorizeWithDelegate(TwitterSessionDelegate* delegate) {
  destroyDialog();
  m_sessionDelegate = delegate;
  m_dialogController = host::ui::make<TwitterDialogController>(this, m_context);
  // Set before the request goes out, so that its answer reaches the new dialog.
  m_twitterOAuth->set_delegate(m_dialogController.get());
  m_twitterOAuth->asynchronousRequestTwitterToken();
}

void Twitter::processManualPinEntry(const std::string& pin) {
  // A closed dialog still has its controller and takes the PIN; after destroyDialog the PIN is
  // ignored.
  if (m_dialogController) m_dialogController->processManualPinEntry(pin);
}

void Twitter::logout(TwitterSessionDelegate* delegate, bool) {
  m_sessionDelegate = delegate;
  m_twitterOAuth->forget();
  m_twitterOAuth->saveOAuthTwitterContextToUserDefaults();
  if (m_sessionDelegate) m_sessionDelegate->twitterDidLogout();
}

void Twitter::postMessage(const std::string& message) {
  if (isLoggedIn()) m_twitterOAuth->postTwitterMessage(message);
}

void Twitter::setAccessToken(const std::string& token, const std::string& secret) {
  m_twitterOAuth->set_oauth_token(token);
  m_twitterOAuth->set_oauth_token_secret(secret);
  // isLoggedIn reads this flag and not the token, so without it postMessage would drop every
  // status.
  m_twitterOAuth->set_oauth_token_authorized(true);
}

void Twitter::closeDialog() {
  if (m_dialogController) m_dialogController->closeDialog();
}

void Twitter::destroyDialog() {
  // The context keeps a bare pointer to the controller, which would dangle once the reference
  // below is dropped.
  m_twitterOAuth->set_delegate(nullptr);
  closeDialog();
  m_dialogController = nullptr;
}

void Twitter::twitterAuthoriseTokenWithVerifier(const std::string& pin) {
  m_twitterOAuth->asynchronousAuthorizeTwitterTokenWithVerifier(pin);
}

void Twitter::twitterRequestPin() {
  later(&Twitter::closeDialogForTypedPin);
}

// The page for the typed PIN is asked for once the dialog has gone: shown under the dialog, it would
// take none of the player's touches.
void Twitter::closeDialogForTypedPin() {
  closeDialog();
  if (m_sessionDelegate) m_sessionDelegate->twitterRequestPin();
}

void Twitter::twitterRequestTokenDidFail(TwitterDialogController&) {
  if (m_sessionDelegate) m_sessionDelegate->twitterDidNotLogin(false);
  later(&Twitter::destroyDialog);
}

void Twitter::twitterAuthorizeTokenDidSucceed(TwitterDialogController&) {
  // Saved before the delegate is told, so the token is kept whatever the delegate does next.
  m_twitterOAuth->saveOAuthTwitterContextToUserDefaults();
  later(&Twitter::destroyDialog);
  if (m_sessionDelegate) m_sessionDelegate->twitterDidLogin(*m_twitterOAuth);
}

void Twitter::twitterAuthorizeTokenDidFail(TwitterDialogController& controller) {
  twitterRequestTokenDidFail(controller);
}
