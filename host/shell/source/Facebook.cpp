/*
 * Runs a log-in, web dialogs and API requests for one session object. authorize() and dialog()
 * build an address for openDialog(), whose web view watches for the redirect address and reports
 * at most one outcome: completed, cancelled or failed. A log-in's redirect yields the access
 * token, which later requests carry in a header. Dialogs and requests that are over move to
 * retired lists and are released on a later run loop turn, since they may still be inside their
 * own callbacks.
 */
#include <host/Application.h>
#include <host/Clock.h>
#include <host/Device.h>
#include <host/Facebook.h>
#include <host/Json.h>
#include <host/NotificationCenter.h>
#include <host/PercentEncoding.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/SystemLog.h>
#include <host/Text.h>
#include <host/ui/BackKey.h>
#include <host/ui/InterfaceTurn.h>
#include <host/ui/Window.h>

#include <cstdlib>

namespace host {

const char* const Facebook::REDIRECT_PATH = "/connect/login_success.html";

namespace {

const char* const LOGIN_DIALOG_PATH = "/dialog/oauth";
const char* const DIALOG_PATH = "/dialog/";
const char* const REST_PATH = "/method/";
const float DIALOG_MARGIN = 10;
const float CLOSE_BUTTON_SIZE = 20;
const float CLOSE_BUTTON_INSET = 5;
const int64_t MICROS_PER_SECOND = 1000000;

// "name=value&..." with both escaped as query components.
std::string queryText(const std::map<std::string, std::string>& parameters) {
  std::string text;
  for (const auto& [name, value] : parameters)
    text += (text.empty() ? "" : "&") + percentEncodeComponent(name) + "=" + percentEncodeComponent(value);
  return text;
}

// The parameters of a redirect's query and fragment; malformed escapes are dropped.
std::map<std::string, std::string> redirectParameters(const std::string& url) {
  std::map<std::string, std::string> parameters;
  const size_t start = url.find_first_of("?#");
  if (start == std::string::npos) return parameters;
  size_t at = start + 1;
  // For "?x=1#access_token=T&expires_in=60" the items are x=1, access_token=T and expires_in=60.
  // The bound includes size() so that a trailing separator yields one empty item, which is dropped
  // for its empty name, and the loop then ends.
  while (at <= url.size()) {
    size_t end = url.find_first_of("&#", at);
    if (end == std::string::npos) end = url.size();
    const std::string item = url.substr(at, end - at);
    const size_t equals = item.find('=');
    const std::optional<std::string> name = percentDecodeUTF8(item.substr(0, equals));
    const std::optional<std::string> value =
        percentDecodeUTF8(equals == std::string::npos ? "" : item.substr(equals + 1));
    // emplace keeps the first of several parameters with the same name, so a query parameter wins
    // over one repeated in the fragment.
    if (name && value && !name->empty()) parameters.emplace(*name, *value);
    at = end + 1;
  }
  return parameters;
}

std::string parameter(const std::map<std::string, std::string>& parameters, const std::string& name) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? std::string() : it->second;
}

// Seconds as decimal digits; none for anything else.
std::optional<int64_t> seconds(const std::string& text) {
  // Twelve digits at most keep later arithmetic in range: 999999999999 seconds times 1000000 is
  // just under 10^18, which fits an int64_t. A sign or a space is refused too.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::strtoll(text.c_str(), nullptr, 10);
}

// A token goes into a request header: no control character may stand in it.
bool isPrintable(const std::string& token) {
  for (char c : token) {
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

Rect dialogFrame() {
  // The margin comes off both sides: an application frame of 320 by 460 at (0, 20) gives a dialog
  // of 300 by 440 at (10, 30).
  const Rect frame = Screen::main().applicationFrame();
  return {frame.x + DIALOG_MARGIN, frame.y + DIALOG_MARGIN, frame.width - 2 * DIALOG_MARGIN,
          frame.height - 2 * DIALOG_MARGIN};
}

// What a failed answer says of itself: a graph error's type and message, or a REST error's code
// and message.
std::optional<std::string> serviceError(const Value& result) {
  // An answer that is no object, such as a list, carries no error and counts as a success.
  const Dictionary* answer = result.dictionary();
  if (!answer) return std::nullopt;
  if (const Dictionary* error = Value::lookup(*answer, "error").dictionary())
    return Value::lookup(*error, "type").stringValue() + ": " +
           Value::lookup(*error, "message").stringValue();
  if (!Value::lookup(*answer, "error_code").isNull())
    return "error " + Value::lookup(*answer, "error_code").stringValue() + ": " +
           Value::lookup(*answer, "error_msg").stringValue();
  return std::nullopt;
}

}  // namespace

// --- Requests ------------------------------------------------------------------------------------

FacebookRequest::FacebookRequest(const HttpRequest& request, FacebookRequestDelegate* delegate,
                                 Facebook& owner)
    : m_url(request.url), m_delegate(delegate), m_owner(owner) {
  // The client calls back into this object, so the destructor has to cancel the connection. A
  // connection that could not be made is reported on a later turn: at this point the owner has not
  // yet listed the request, and the caller has no pointer to it.
  m_connection = HttpClient::shared().start(request, this);
  if (!m_connection)
    RunLoop::main().perform([this] { finish(std::nullopt, "the connection could not be made"); }, this);
}

FacebookRequest::~FacebookRequest() {
  RunLoop::main().cancelPerforms(this);
  HttpClient::shared().cancel(m_connection);
}

bool FacebookRequest::isRunning() const {
  return HttpClient::shared().isRunning(m_connection);
}

void FacebookRequest::didReceiveResponse(long status, const std::string&) {
  m_status = status;
  // The body starts afresh with each response, so that the bytes of an earlier one do not end up
  // in the JSON.
  m_body.clear();
}

void FacebookRequest::didReceiveData(const char* bytes, size_t size) {
  m_body.append(bytes, size);
}

void FacebookRequest::didFinishLoading() {
  // The body is parsed before the status is judged, because a failed answer may say in it what
  // went wrong.
  const std::optional<Value> result = parseJson(m_body);
  if (m_status < 200 || m_status > 299) {
    const std::optional<std::string> error = result ? serviceError(*result) : std::nullopt;
    return finish(std::nullopt,
                  "Facebook answered " + std::to_string(m_status) + (error ? " (" + *error + ")" : ""));
  }
  if (!result) return finish(std::nullopt, "Facebook's answer is not JSON");
  // A status from 200 to 299 is not enough: the body may still describe an error, and then the
  // request fails with that text.
  if (const std::optional<std::string> error = serviceError(*result)) return finish(std::nullopt, *error);
  finish(result, "");
}

void FacebookRequest::didFailWithError(const std::string& message) {
  finish(std::nullopt, message);
}

// Each outcome ends here. The delegate is told first, while the owner still lists the request;
// requestOver() then retires it without destroying it, so this call can return.
void FacebookRequest::finish(const std::optional<Value>& result, const std::string& failure) {
  if (m_delegate) {
    if (result)
      m_delegate->requestDidLoad(*this, *result);
    else
      m_delegate->requestDidFail(*this, failure);
  }
  m_owner.requestOver(*this);
}

// --- Dialogs -------------------------------------------------------------------------------------

FacebookDialog::FacebookDialog(const std::string& url, const std::string& redirectUrl, Completion completed,
                               Cancellation cancelled, Failure failed)
    : WebViewHost(dialogFrame()),
      m_redirectUrl(redirectUrl),
      m_completed(std::move(completed)),
      m_cancelled(std::move(cancelled)),
      m_failed(std::move(failed)) {
  setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  m_closeButton = ui::make<ui::Button>();
  m_closeButton->setTitle("X", ui::Button::NORMAL);
  // Places the button in the top right corner: in a dialog 300 wide its left edge is at 300 - 20 -
  // 5 = 275. The flexible margins keep it there when the dialog is resized.
  m_closeButton->setFrame({bounds().width - CLOSE_BUTTON_SIZE - CLOSE_BUTTON_INSET, CLOSE_BUTTON_INSET,
                           CLOSE_BUTTON_SIZE, CLOSE_BUTTON_SIZE});
  m_closeButton->setAutoresizingMask(FLEXIBLE_LEFT_MARGIN | FLEXIBLE_BOTTOM_MARGIN);
  m_closeButton->addTarget(
      this, [this](ui::Control&, ui::Event*) { cancel(); }, ui::Control::TOUCH_UP_INSIDE);
  addSubview(m_closeButton);
  // The dialog decides the first load too.
  page().setDelegate(this);
  page().loadRequest(url);
}

// The observer, the Back key handler and the page's delegate all refer to this object, so they are
// withdrawn before it goes.
FacebookDialog::~FacebookDialog() {
  NotificationCenter::defaultCenter().removeObserver(this);
  ui::BackKey::release(this);
  page().setDelegate(nullptr);
}

// While it shows, the Back key cancels the dialog.
void FacebookDialog::show() {
  ui::Window* window = ui::Window::keyOrMain();
  if (!window) return;
  window->addSubview(ui::Ref<View>(this));
  placeUpright();
  // The device orientation follows the status bar's, so its changes are the interface's turns.
  NotificationCenter::defaultCenter().addObserver(this, Device::ORIENTATION_DID_CHANGE_NOTIFICATION, nullptr,
                                                  [this](const Notification&) { placeUpright(); });
  ui::BackKey::take(this, [this] {
    cancel();
    return true;
  });
}

void FacebookDialog::placeUpright() {
  // A dialog that is not in a window is left alone, as there is nothing to turn.
  if (superview()) ui::placeTurned(*this, dialogFrame(), Application::shared().statusBarOrientation());
}

// Takes the dialog off the screen without calling a callback. Setting m_over also refuses loads
// that come afterwards and silences late failures or cancels, so a dialog that is replaced reports
// nothing.
void FacebookDialog::dismiss() {
  NotificationCenter::defaultCenter().removeObserver(this);
  ui::BackKey::release(this);
  m_over = true;
  removeFromSuperview();
}

void FacebookDialog::bringToFront() {
  if (superview()) superview()->bringSubviewToFront(this);
}

// Claims the dialog's single outcome: the first caller gets true, later ones false. A Back key
// press after a failure therefore does nothing.
bool FacebookDialog::takeOver() {
  if (m_over) return false;
  m_over = true;
  return true;
}

void FacebookDialog::cancel() {
  if (takeOver()) m_cancelled();
}

bool FacebookDialog::shouldStartLoad(WebView&, const std::string& url, NavigationType) {
  if (m_over) return false;
  // The redirect is recognised by its beginning, since the answer follows in its query or
  // fragment. The page itself is not loaded; its address is the result.
  if (host::startsWith(url, m_redirectUrl)) {
    takeOver();
    // The callback retires this dialog but does not destroy it, which is why it is still valid to
    // return from here.
    m_completed(url);
    return false;
  }
  // Nothing of the log-in travels in clear.
  return host::startsWith(url, "https://");
}

void FacebookDialog::didFailLoad(WebView&, const URLError& error) {
  // A load cut short by the next one is no failure of the dialog.
  if (error.domain == URL_ERROR_DOMAIN && error.code == URL_ERROR_CANCELLED) return;
  if (takeOver()) m_failed(error);
}

// --- The session object --------------------------------------------------------------------------

Facebook::Facebook(FacebookHosts hosts) : m_hosts(std::move(hosts)) {}

Facebook::~Facebook() {
  // Queued tasks and the dialog's callbacks hold a pointer to this object. The window may keep the
  // dialog alive, so it is dismissed as well, which stops it from answering.
  RunLoop::main().cancelPerforms(this);
  if (m_dialog) m_dialog->dismiss();
}

std::string Facebook::redirectUrl() const {
  return "https://" + m_hosts.web + REDIRECT_PATH;
}

void Facebook::setAccessToken(const std::string& token, std::optional<int64_t> expirationDate) {
  // The token is given to the log's filter before it is stored, so before any request can use it.
  SystemLog::hideSecret(token);
  m_accessToken = token;
  m_expirationDate = expirationDate;
}

bool Facebook::isSessionValid() const {
  // A token without an expiration date stays valid. The date is in microseconds, as Clock::now()
  // is, and a token expiring at this very moment is no longer valid.
  return !m_accessToken.empty() && (!m_expirationDate || *m_expirationDate > Clock::now());
}

void Facebook::authorize(const std::string& appId, const std::vector<std::string>& permissions,
                         FacebookSessionDelegate* delegate) {
  m_appId = appId;
  // The callbacks read this member when the answer comes, so a later authorize() changes who is
  // told. The delegate is not owned and must stay alive until then.
  m_sessionDelegate = delegate;
  std::string scope;
  // Permissions are joined by commas: "email" and "user_likes" give "email,user_likes". None gives
  // an empty scope.
  for (const std::string& permission : permissions) scope += (scope.empty() ? "" : ",") + permission;
  const std::string url = "https://" + m_hosts.web + LOGIN_DIALOG_PATH + "?" +
                          queryText({{"client_id", appId},
                                     {"redirect_uri", redirectUrl()},
                                     {"response_type", "token"},
                                     {"display", "touch"},
                                     {"scope", scope}});
  openDialog(
      url, [this](const std::string& redirect) { loginRedirected(redirect); },
      [this] {
        // The argument tells whether the user cancelled: true here, false when the page failed to
        // load.
        if (m_sessionDelegate) m_sessionDelegate->fbDidNotLogin(true);
      },
      [this](const URLError&) {
        if (m_sessionDelegate) m_sessionDelegate->fbDidNotLogin(false);
      });
}

void Facebook::loginRedirected(const std::string& redirect) {
  const std::map<std::string, std::string> answer = redirectParameters(redirect);
  const std::string token = parameter(answer, "access_token");
  const std::optional<int64_t> expiresIn = seconds(parameter(answer, "expires_in"));
  // An expiry that is present but unreadable, such as "soon", fails the log-in, rather than
  // passing for a token that lasts. A refusal carries no token and takes this path too.
  if (token.empty() || !isPrintable(token) || (answer.count("expires_in") && !expiresIn)) {
    const bool refused =
        parameter(answer, "error_reason") == "user_denied" || parameter(answer, "error") == "access_denied";
    if (m_sessionDelegate) m_sessionDelegate->fbDidNotLogin(refused);
    return;
  }
  // No expiry, or 0: the token lasts (offline access).
  std::optional<int64_t> expiration;
  // An expires_in of 3600 puts the expiration 3600000000 microseconds from now.
  if (expiresIn && *expiresIn > 0) expiration = Clock::now() + *expiresIn * MICROS_PER_SECOND;
  // The token is stored before the delegate hears of it, so that fbDidLogin() can already start
  // requests with it.
  setAccessToken(token, expiration);
  if (m_sessionDelegate) m_sessionDelegate->fbDidLogin();
}

void Facebook::dialog(const std::string& action, const std::map<std::string, std::string>& params,
                      FacebookDialogDelegate* delegate) {
  std::map<std::string, std::string> query = params;
  // These two replace what the caller gave: the dialog only completes on this redirect address. An
  // app_id from the caller is kept, since emplace does not overwrite.
  query["display"] = "touch";
  query["redirect_uri"] = redirectUrl();
  if (!m_appId.empty()) query.emplace("app_id", m_appId);
  if (isSessionValid()) query["access_token"] = m_accessToken;
  openDialog(
      "https://" + m_hosts.web + DIALOG_PATH + percentEncodeComponent(action) + "?" + queryText(query),
      [delegate](const std::string& redirect) {
        if (!delegate) return;
        // A redirect counts as a success only if it names a post_id; without one, the user closed
        // the page without posting.
        if (redirectParameters(redirect).count("post_id"))
          delegate->dialogDidSucceed(redirect);
        else
          delegate->dialogDidCancel();
      },
      [delegate] {
        if (delegate) delegate->dialogDidCancel();
      },
      [delegate](const URLError& error) {
        if (delegate) delegate->dialogDidFail(error);
      });
}

void Facebook::openDialog(const std::string& url, FacebookDialog::Completion completed,
                          FacebookDialog::Cancellation cancelled, FacebookDialog::Failure failed) {
  // One dialog shows at a time: an earlier one is dismissed here, and its callbacks are not
  // called.
  closeDialogLater();
  // Each answer takes the dialog away before it is passed on.
  auto closing = [this](auto answer) {
    return [this, answer](auto&&... arguments) {
      // The dialog is retired before the answer runs, so an answer may open another dialog; in the
      // other order, this call would close the new one.
      closeDialogLater();
      answer(arguments...);
    };
  };
  m_dialog = ui::make<FacebookDialog>(url, redirectUrl(), closing(std::move(completed)),
                                      closing(std::move(cancelled)), closing(std::move(failed)));
  m_dialog->show();
}

void Facebook::closeDialogLater() {
  if (!m_dialog) return;
  m_dialog->dismiss();
  // Released on a later turn: the dialog may be inside one of its own calls now.
  m_retiredDialogs.push_back(std::move(m_dialog));
  m_dialog = nullptr;
  releaseRetiredLater();
}

void Facebook::releaseRetiredLater() {
  // Both lists are emptied by one task. Retiring several objects queues several tasks, and the
  // later ones just find the lists empty.
  RunLoop::main().perform(
      [this] {
        m_retiredDialogs.clear();
        m_retiredRequests.clear();
      },
      this);
}

FacebookRequest* Facebook::requestWithGraphPath(const std::string& path, FacebookRequestDelegate* delegate) {
  HttpRequest request;
  // The path goes in as it is, so the caller escapes it and may add a query, as in
  // "me/friends?limit=5".
  request.url = "https://" + m_hosts.api + "/" + path;
  return startRequest(std::move(request), delegate);
}

FacebookRequest* Facebook::requestWithMethodName(const std::string& method,
                                                 const std::map<std::string, std::string>& params,
                                                 const std::string& httpMethod,
                                                 FacebookRequestDelegate* delegate) {
  std::map<std::string, std::string> fields = params;
  // JSON is asked for whatever the caller set, because didFinishLoading() fails any other answer.
  fields["format"] = "json";
  HttpRequest request;
  request.method = httpMethod;
  request.url = "https://" + m_hosts.api + REST_PATH + percentEncodeComponent(method);
  // The comparison is exact: any method other than "POST" carries its fields in the address.
  if (httpMethod == "POST") {
    request.body = queryText(fields);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  } else {
    request.url += "?" + queryText(fields);
  }
  return startRequest(std::move(request), delegate);
}

FacebookRequest* Facebook::startRequest(HttpRequest request, FacebookRequestDelegate* delegate) {
  request.limits = FacebookRequest::LIMITS;
  // The token goes to the API host alone, never along a redirect, and never in an address.
  if (!m_accessToken.empty())
    request.setHeader("Authorization", "OAuth " + m_accessToken, HttpRequest::ORIGIN_ONLY);
  m_requests.push_back(std::make_unique<FacebookRequest>(request, delegate, *this));
  // The session keeps ownership. The pointer holds until the turn after the request is over, so a
  // caller must not delete it or keep it beyond its delegate's callback.
  return m_requests.back().get();
}

void Facebook::requestOver(FacebookRequest& request) {
  for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
    if (it->get() != &request) continue;
    // Released on a later turn: the request is inside its own callback now.
    m_retiredRequests.push_back(std::move(*it));
    // Only the emptied entry is erased here. The loop must not go on afterwards, as the iterator
    // is no longer valid.
    m_requests.erase(it);
    releaseRetiredLater();
    return;
  }
}

}  // namespace host
