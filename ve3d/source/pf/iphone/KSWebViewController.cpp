#include <pf/OrientationObserver.h>
#include <pf/WebView.h>
#include <pf/iphone/KSWebViewController.h>

#include <framework/App.h>
#include <host/AffineTransform.h>
#include <host/Log.h>
#include <host/PercentEncoding.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/URLOpener.h>
#include <host/ui/Animation.h>

#include <filesystem>
#include <optional>
#include <utility>

namespace pf {

namespace {

const char JS_CALL_PREFIX[] = "js-call:";
const char TITLE_SCRIPT[] = "document.title";
const float HALF_PI = 1.5707964f;
const double SHOW_SECONDS = 0.5;

const char FILE_SCHEME[] = "file://";

lang::String toString(const std::string& text) {
  return lang::String(text.data(), int(text.size()));
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A URL without a scheme names a file of the game's data folder.
std::string absoluteUrl(const std::string& url) {
  const framework::App* app = framework::App::get();
  if (url.empty() || url.find(':') != std::string::npos || !app) return url;
  const std::filesystem::path file = std::filesystem::absolute(app->path(url.c_str()).c_str());
  return FILE_SCHEME + host::percentEncode(file.lexically_normal().string());
}

}  // namespace

const char KSWebViewController::CALL_FUNCTION_SCRIPT[] =
    "function callLuaFunction(functionName) {  var iframe = document.createElement('IFRAME');  "
    "iframe.setAttribute('src', 'js-call:' + functionName);  document.documentElement.appendChild(iframe);  "
    "iframe.parentNode.removeChild(iframe);  iframe = null;};";

KSWebViewController::KSWebViewController(const host::Rect& viewRect) : m_viewRect(viewRect) {}

KSWebViewController::~KSWebViewController() {
  host::RunLoop::main().cancelPerforms(this);
  if (!m_host) return;
  m_host->removeFromSuperview();
  m_host->closePage();
}

host::WebView* KSWebViewController::view() {
  if (!m_host) loadView();
  return &m_host->page();
}

void KSWebViewController::loadView() {
  m_host = host::ui::make<host::ui::WebViewHost>(m_viewRect);
  m_host->setOpaque(false);
  m_host->setBackgroundColor(host::ui::Color::clear());
  host::WebView& page = m_host->page();
  setAlpha(0);
  page.setOpaque(false);
  page.setClearBackground(true);
  orientationChanged(gCurrentOrientation);
  page.setDelegate(this);
}

// The page keeps the model; the UI view shows it.
void KSWebViewController::setAlpha(float alpha) {
  m_host->page().setAlpha(alpha);
  m_host->setAlpha(alpha);
}

void KSWebViewController::loadUrl(const lang::String& url) {
  host::WebView* page = view();
  m_ownLoad = true;
  page->loadRequest(absoluteUrl(url.c_str()));
}

void KSWebViewController::reload() {
  host::WebView* page = view();
  m_ownLoad = true;
  page->reload();
}

void KSWebViewController::show() {
  view()->animateAlpha(1, SHOW_SECONDS);
  host::ui::Animation::begin("show");
  host::ui::Animation::setDuration(SHOW_SECONDS);
  host::ui::Animation::setBeginsFromCurrentState(true);
  m_host->setAlpha(1);
  host::ui::Animation::commit();
}

void KSWebViewController::hide() {
  view();
  setAlpha(0);
}

std::unique_ptr<lang::String> KSWebViewController::executeJavaScript(const lang::String& script) {
  const std::optional<std::string> result = view()->evaluateJavaScript(script.c_str());
  return result ? std::make_unique<lang::String>(toString(*result)) : nullptr;
}

// The view turns about the centre of its rectangle and moves by the screen's width or height, so
// that it stands upright on the landscape screen.
void KSWebViewController::orientationChanged(int orientation) {
  const float x = m_viewRect.x;
  const float y = m_viewRect.y;
  const float w = m_viewRect.width;
  const float h = m_viewRect.height;
  const host::Rect screen = host::Screen::main().bounds();
  host::AffineTransform transform;
  if (orientation == OrientationObserver::ORIENTATION_90) {
    transform = host::AffineTransform::makeTranslation(-0.5f * w - x, -0.5f * h - y)
                    .rotated(HALF_PI)
                    .translated(x + 0.5f * w, (y - screen.width) + 0.5f * h);
  } else if (orientation == OrientationObserver::ORIENTATION_270) {
    transform = host::AffineTransform::makeTranslation(-0.5f * w - x, (-0.5f * h - y) + screen.height)
                    .rotated(-HALF_PI)
                    .translated(x + 0.5f * w, y + 0.5f * h);
  } else {
    return;
  }
  view()->setTransform(transform);
  m_host->setTransform(transform);
}

// Page calls are never loaded, whether or not an observer takes them. The game's own loads and
// the bundle's pages load; no file outside the bundle does (decided on the URL as the web view
// reads it and on the file's real path). Anything else a page goes to itself is decided as a link
// the user followed, so that no page takes the view elsewhere unseen.
bool KSWebViewController::shouldStartLoad(host::WebView&, const std::string& url, host::NavigationType type) {
  const bool own = std::exchange(m_ownLoad, false);
  if (startsWith(url, JS_CALL_PREFIX)) {
    if (m_webViewObserver) callFromPage(url.substr(sizeof JS_CALL_PREFIX - 1));
    return false;
  }
  const bool bundlePage = host::isBundleFileUrl(url);
  if (host::isFileUrl(url) && !bundlePage) {
    host::log("web view: %s is outside the application's bundle and is not loaded", url.c_str());
    // The game hears that its own load failed, as of any page that does not load.
    if (own) host::RunLoop::main().perform([this] { didFailLoad(m_host->page(), {}); }, this);
    return false;
  }
  const bool linkClicked = type == host::NavigationType::LINK_CLICKED;
  if (own || (!linkClicked && bundlePage)) return true;
  if (!m_webViewObserver) return linkClicked;
  return decideLinkClick(url);
}

// A call whose escapes do not decode to UTF-8 text is dropped.
void KSWebViewController::callFromPage(const std::string& escapedCall) {
  if (const std::optional<std::string> call = host::percentDecodeUTF8(escapedCall))
    m_webViewObserver->callLuaFunction(toString(*call));
}

bool KSWebViewController::decideLinkClick(const std::string& url) {
  // The observer may delete the web view and this controller with it.
  const std::string link = url;
  WebViewObserver* observer = m_webViewObserver;
  switch (observer->onLinkClicked(toString(link), observer->webView())) {
    case WebViewObserver::DONT_LOAD_PAGE:
      return false;
    case WebViewObserver::LOAD_PAGE_INTO_EXTERNAL_BROWSER:
      host::openURL(link);
      return false;
    default:
      return true;
  }
}

void KSWebViewController::didFinishLoad(host::WebView& view) {
  view.evaluateJavaScript(CALL_FUNCTION_SCRIPT);
  if (WebViewObserver* observer = m_webViewObserver)
    observer->onUrlLoadCompleted(true, pageTitle(), observer->webView());
}

// A load cancelled by a newer one is reported as done, with the title of the page still shown.
void KSWebViewController::didFailLoad(host::WebView&, const host::URLError& error) {
  WebViewObserver* observer = m_webViewObserver;
  if (!observer) return;
  if (error.domain == host::URL_ERROR_DOMAIN && error.code == host::URL_ERROR_CANCELLED)
    observer->onUrlLoadCompleted(true, pageTitle(), observer->webView());
  else
    observer->onUrlLoadCompleted(false, "", observer->webView());
}

lang::String KSWebViewController::pageTitle() {
  const std::optional<std::string> title = view()->evaluateJavaScript(TITLE_SCRIPT);
  return title ? toString(*title) : lang::String();
}

}  // namespace pf
