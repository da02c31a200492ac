/*
 * Takes the user through Twitter's sign-in pages and gets the PIN from the result. A granted
 * request token opens the web view on the authorisation address; shouldStartLoad then decides on
 * each load, and didFinishLoad searches a finished authorisation page for the PIN, which goes to
 * the delegate. m_lastUrlLoadRequest ties these steps together: it is set when a load is asked for
 * and cleared when the page has finished or its address was opened outside. Once m_pinDisplayed is
 * set, leaving the kept pages asks for a typed PIN instead.
 */
#include "TwitterDialogController.h"

#include "LMClientSettings.h"
#include "LMOutsideLink.h"

#include <host/NotificationCenter.h>
#include <host/PercentEncoding.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/Text.h>
#include <host/ui/BackKey.h>
#include <host/ui/Window.h>

#include <cctype>

const char* const TwitterDialogController::POPOVERS_RECREATED_NOTIFICATION =
    "LMPopoverRecreatedPostOrientationChange";

namespace {

const char* const AUTHORIZE_PATH = "/oauth/authorize";
const char* const PIN_PAGE_TEXT_SCRIPT = "document.body.innerText";
const char* const FORM_COUNT_SCRIPT = "document.forms.length";
const float SPINNER_SIZE = 40;
const float DIMMING = 0.8f;  // the layer's black

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

TwitterDialogController::TwitterDialogController(TwitterViewControllerDelegate* delegate,
                                                 TwitterContext& context)
    : m_delegate(delegate),
      m_context(context),
      m_webOrigin("https://" + context.settings().twitterWebHost()),
      m_mobileOrigin("https://" + context.settings().twitterMobileHost()) {
  // With no window the layer is not shown, but the controller still hears the exchanges.
  if (host::ui::Window* window = host::ui::Window::keyOrMain()) window->addSubview(view());
  // The Back key cancels the sign-in, as the dialog's close button does.
  host::ui::BackKey::take(this, [this] {
    dialogDidCancel();
    return true;
  });
  host::NotificationCenter::defaultCenter().addObserver(
      this, POPOVERS_RECREATED_NOTIFICATION, nullptr,
      [this](const host::Notification&) { popoversRecreatedPostOrientation(); });
}

TwitterDialogController::~TwitterDialogController() {
  // closeDialog also gives up the Back key and the page's delegate, which lead back to this
  // object. The observer and the queued performs capture it too, so all of them are undone here.
  closeDialog();
  host::NotificationCenter::defaultCenter().removeObserver(this);
  host::RunLoop::main().cancelPerforms(this);
}

void TwitterDialogController::loadView() {
  auto layer = host::ui::make<host::ui::View>(host::Screen::main().applicationFrame());
  // Dimmed by its colour rather than its alpha, which would let the screens below show through
  // the page on it too.
  layer->setBackgroundColor(host::ui::Color::gray(0, DIMMING));
  // Black at 0.8 lets a fifth of what lies below show through, so the layer must not count as
  // opaque.
  layer->setOpaque(false);
  // Touches on the layer never reach the game below.
  layer->setUserInteractionEnabled(true);
  m_activityIndicator = host::ui::make<host::ui::ActivityIndicator>(host::ui::ActivityIndicator::WHITE_LARGE);
  m_activityIndicator->setFrame({0, 0, SPINNER_SIZE, SPINNER_SIZE});
  // Taken from the bounds, not the frame, because the spinner is placed in the layer's own
  // coordinates.
  m_activityIndicator->setCenter({layer->bounds().width / 2, layer->bounds().height / 2});
  m_activityIndicator->startAnimating();
  layer->addSubview(m_activityIndicator);
  setView(layer);
}

void TwitterDialogController::popoversRecreatedPostOrientation() {
  if (host::ui::Window* window = host::ui::Window::keyOrMain()) window->bringSubviewToFront(view());
}

std::string TwitterDialogController::authorizationUrl(const std::string& requestToken) const {
  // Encoding keeps a reserved character in the token from changing the query: "a+b" is sent as
  // "a%2Bb".
  return m_webOrigin + AUTHORIZE_PATH + "?oauth_token=" + host::percentEncodeComponent(requestToken);
}

void TwitterDialogController::createWebViewWithUrl(const std::string& url) {
  if (m_activityIndicator) m_activityIndicator->removeFromSuperview();
  m_activityIndicator = nullptr;
  // The dialog starts its load inside its constructor, before m_twitterWebView is set; the page
  // callbacks therefore work from their arguments and not from that member.
  m_twitterWebView = host::ui::make<TwitterDialog>(url, this, m_context);
  view()->addSubview(m_twitterWebView);
}

// --- The token exchanges -------------------------------------------------------------------------

void TwitterDialogController::requestTwitterTokenDidSucceed(OAuth& context) {
  createWebViewWithUrl(authorizationUrl(context.oauth_token()));
  if (m_delegate) m_delegate->twitterRequestTokenDidSucceed(*this);
}

void TwitterDialogController::requestTwitterTokenDidFail(OAuth&) {
  if (m_delegate) m_delegate->twitterRequestTokenDidFail(*this);
}

void TwitterDialogController::authorizeTwitterTokenDidSucceed(OAuth&) {
  if (m_delegate) m_delegate->twitterAuthorizeTokenDidSucceed(*this);
}

void TwitterDialogController::authorizeTwitterTokenDidFail(OAuth&) {
  if (m_delegate) m_delegate->twitterAuthorizeTokenDidFail(*this);
}

void TwitterDialogController::dialogDidCancel() {
  // A cancel takes the same way out as a failed authorisation, even while the spinner is still
  // showing.
  if (m_delegate) m_delegate->twitterAuthorizeTokenDidFail(*this);
}

// --- The pages -----------------------------------------------------------------------------------

bool TwitterDialogController::isKeptPage(const std::string& url) const {
  // Twitter's sign-in pages, over HTTPS only: nothing of the sign-in travels in clear.
  const std::string& web = m_webOrigin;
  // Each prefix runs on past the host into a path, so a longer host name that merely begins alike
  // does not match, while a query after the path does.
  const std::string kept[] = {web + AUTHORIZE_PATH, web + "/logout", web + "/intent/session",
                              web + "/account/new", m_mobileOrigin + "/account/new"};
  for (const std::string& prefix : kept) {
    if (host::startsWith(url, prefix)) return true;
  }
  return false;
}

bool TwitterDialogController::shouldStartLoad(host::WebView&, const std::string& url, host::NavigationType) {
  // A repeat of the address still being handled is refused. An empty optional equals no address,
  // so once it is cleared the same page can load again.
  if (m_lastUrlLoadRequest == url) return false;
  m_lastUrlLoadRequest = url;
  if (isKeptPage(url)) return true;
  if (!m_pinDisplayed) {
    // Queued so that this decision returns to the web view first; the destructor cancels it if the
    // controller goes before then.
    host::RunLoop::main().perform([this, url] { doOpenUrl(url); }, this);
  } else if (m_delegate) {
    // The PIN page was shown but could not be read, so the address is not opened and the user is
    // asked for the PIN.
    m_delegate->twitterRequestPin();
  }
  return false;
}

void TwitterDialogController::didFinishLoad(host::WebView& view) {
  // Other kept pages, such as the log-out one, are not searched; finishing one only clears the
  // remembered address.
  if (m_lastUrlLoadRequest && host::startsWith(*m_lastUrlLoadRequest, m_webOrigin + AUTHORIZE_PATH)) {
    const std::optional<std::string> pin = locateAuthPinInWebView(view);
    if (validateAuthPin(pin)) {
      m_lastUrlLoadRequest.reset();
      if (m_delegate) m_delegate->twitterAuthoriseTokenWithVerifier(*pin);
      return;
    }
    // A page without forms that holds no readable PIN: Twitter showed the PIN some other way.
    if (view.evaluateJavaScript(FORM_COUNT_SCRIPT) == std::optional<std::string>("0")) m_pinDisplayed = true;
  }
  m_lastUrlLoadRequest.reset();
}

void TwitterDialogController::didFailLoad(host::WebView&, const host::URLError& error) {
  // A load cut short by the next one is no failure of the sign-in.
  if (error.domain == host::URL_ERROR_DOMAIN && error.code == host::URL_ERROR_CANCELLED) return;
  if (m_delegate) m_delegate->twitterAuthorizeTokenDidFail(*this);
}

void TwitterDialogController::doOpenUrl(const std::string& url) {
  openOutsideLink(url);
  // Until this is cleared, shouldStartLoad would refuse the same link as a repeat.
  m_lastUrlLoadRequest.reset();
}

// Counts digits and tests the count at each non-digit, so longer runs are passed over whole. In
// "12345678 7654321 ok" the first run counts 8 and is skipped; the second counts 7 at index 16,
// and substr(9, 7) returns it.
std::optional<std::string> TwitterDialogController::locateAuthPin(const std::string& pageText) {
  size_t run = 0;
  for (size_t i = 0; i < pageText.size(); ++i) {
    if (isDigit(pageText[i])) {
      ++run;
    } else {
      if (run == size_t(PIN_LENGTH)) return pageText.substr(i - run, run);
      run = 0;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TwitterDialogController::locateAuthPinInWebView(host::WebView& view) {
  const std::optional<std::string> text = view.evaluateJavaScript(PIN_PAGE_TEXT_SCRIPT);
  // Text that could not be had and an empty page both count as no PIN.
  if (!text || text->empty()) return std::nullopt;
  return locateAuthPin(*text);
}

bool TwitterDialogController::validateAuthPin(const std::optional<std::string>& pin) {
  if (!pin || pin->size() != size_t(PIN_LENGTH)) return false;
  size_t i = 0;
  // Each pass reads one optional sign and then at least one digit. "1234567" and "+123-45" pass;
  // "12 3456" fails at the space and "123456-" at the sign with nothing after it.
  while (i < pin->size()) {
    if ((*pin)[i] == '+' || (*pin)[i] == '-') ++i;
    if (i == pin->size() || !isDigit((*pin)[i])) return false;
    while (i < pin->size() && isDigit((*pin)[i])) ++i;
  }
  return true;
}

// Needs no web view, so a PIN typed after closeDialog still reaches the delegate.
void TwitterDialogController::processManualPinEntry(const std::string& pin) {
  if (!m_delegate) return;
  if (pin.empty())
    m_delegate->twitterRequestTokenDidFail(*this);
  else
    m_delegate->twitterAuthoriseTokenWithVerifier(pin);
}

void TwitterDialogController::closeDialog() {
  host::ui::BackKey::release(this);
  if (m_activityIndicator) m_activityIndicator->removeFromSuperview();
  m_activityIndicator = nullptr;
  if (m_twitterWebView) {
    // Cleared first, so that the page reports nothing more to this controller while it is taken
    // down.
    m_twitterWebView->page().setDelegate(nullptr);
    m_twitterWebView->removeFromSuperview();
    m_twitterWebView = nullptr;
  }
  // Asking isViewLoaded first avoids building the layer only to remove it.
  if (isViewLoaded()) view()->removeFromSuperview();
}
