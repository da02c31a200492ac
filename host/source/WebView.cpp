/*
 * Runs a web view in one of two modes, fixed when the view is constructed: on a page of the
 * browser engine or, with scripted pages switched on, without one. In scripted mode m_page stays
 * null, loads are played out on the run loop, and a title is extracted from the page's HTML. URL
 * loads and reloads pass through navigate(), which asks the delegate first; HTML strings skip that
 * question. Engine events reach the delegate through EngineClient, scripted results through
 * completeLoad() and reportFailure().
 */
#include <host/Clock.h>
#include <host/Pasteboard.h>
#include <host/Paths.h>
#include <host/PercentEncoding.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/WebView.h>

#include "WebEngine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {

const char URL_ERROR_DOMAIN[] = "NSURLErrorDomain";

namespace {

const char TITLE_SCRIPT[] = "document.title";
const char JS_CALL_SCHEME[] = "js-call:";

bool& scriptedPagesFlag() {
  static bool scripted = false;
  return scripted;
}

// The X keysym of a key the page takes as it comes (the shortcuts are the editor's commands).
unsigned keysymOf(WebView::Key key) {
  switch (key) {
    case WebView::Key::BACKSPACE:
      return 0xff08;
    case WebView::Key::DELETE:
      return 0xffff;
    case WebView::Key::LEFT:
      return 0xff51;
    case WebView::Key::RIGHT:
      return 0xff53;
    case WebView::Key::HOME:
      return 0xff50;
    case WebView::Key::END:
      return 0xff57;
    case WebView::Key::RETURN:
      return 0xff0d;
    case WebView::Key::TAB:
      return 0xff09;
    // pressKey() handles these four as editor commands before it would ask for a keysym, so the 0
    // below is sent to no page.
    case WebView::Key::SELECT_ALL:
    case WebView::Key::COPY:
    case WebView::Key::CUT:
    case WebView::Key::PASTE:
      break;
  }
  return 0;
}

std::vector<WebView*>& liveViews() {
  static std::vector<WebView*> views;
  return views;
}

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values, which bytes from 0x80 up are where char is
  // signed. The text keeps its length, which titleOf() relies on.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Replaces the character references a title commonly holds.
std::string decodeEntities(const std::string& text) {
  static const std::pair<const char*, char> entities[] = {{"&amp;", '&'},  {"&lt;", '<'},   {"&gt;", '>'},
                                                          {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
  std::string decoded;
  // One pass that never rescans its output: "&amp;lt;" becomes "&lt;", not "<". References outside
  // the table stay as they are, and the match is case-sensitive.
  for (size_t i = 0; i < text.size(); ++i) {
    auto matches = [&](const std::pair<const char*, char>& entity) {
      return text.compare(i, std::char_traits<char>::length(entity.first), entity.first) == 0;
    };
    const auto* entity = std::find_if(std::begin(entities), std::end(entities), matches);
    if (entity == std::end(entities)) {
      decoded += text[i];
    } else {
      decoded += entity->second;
      i += std::char_traits<char>::length(entity->first) - 1;
    }
  }
  return decoded;
}

// Runs of white space become one space, none at either end, as document.title gives them.
std::string collapseWhitespace(const std::string& text) {
  std::string collapsed;
  bool pendingSpace = false;
  for (char c : text) {
    if (isSpace(c)) {
      // A space is only noted here and written before the next visible character, so leading and
      // trailing runs vanish: "  a \n b " gives "a b".
      pendingSpace = !collapsed.empty();
    } else {
      if (pendingSpace) collapsed += ' ';
      collapsed += c;
      pendingSpace = false;
    }
  }
  return collapsed;
}

// The text of the page's first <title> element.
std::string titleOf(const std::string& html) {
  // Tags are searched for in the lower-case copy but the title is cut from html itself, keeping
  // its case; the offsets agree because both have the same length.
  const std::string lower = lowerCase(html);
  size_t open = lower.find("<title");
  // "<titles>" is another element.
  while (open != std::string::npos && open + 6 < lower.size() && lower[open + 6] != '>' &&
         !isSpace(lower[open + 6]))
    open = lower.find("<title", open + 6);
  const size_t start = open == std::string::npos ? open : lower.find('>', open);
  if (start == std::string::npos) return "";
  // A title that is never closed runs to the end of the text. For "<title>A</title>" start is 6
  // and end is 8, so one character is taken from 7.
  const size_t end = std::min(lower.find("</title", start), lower.size());
  return collapseWhitespace(decodeEntities(html.substr(start + 1, end - start - 1)));
}

// The file a file:// URL (the scheme in any case, no host but "localhost") names: its path without
// query and fragment, escapes decoded; nothing for any other URL.
std::optional<std::string> filePath(const std::string& url) {
  const size_t schemeLength = std::char_traits<char>::length("file://");
  if (lowerCase(url.substr(0, schemeLength)) != "file://") return std::nullopt;
  std::string path = url.substr(schemeLength);
  if (lowerCase(path.substr(0, 9)) == "localhost") path.erase(0, 9);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path[0] != '/') return std::nullopt;
  return percentDecodeUTF8(path);
}

WebView::RemotePages& remotePages() {
  static WebView::RemotePages pages;
  return pages;
}

// Reads the page url names: its title, or why it cannot be had.
bool readPage(const std::string& url, std::string& title, URLError& error) {
  error.domain = URL_ERROR_DOMAIN;
  const std::string scheme = lowerCase(url.substr(0, url.find(':')));
  if (scheme == "http" || scheme == "https") {
    // No handler and a handler that answers nothing count alike as being offline. The code below
    // is set even on success; completeLoad() looks at the error only when the answer is false.
    const std::optional<std::string> html = remotePages() ? remotePages()(url) : std::nullopt;
    if (html) title = titleOf(*html);
    error.code = URL_ERROR_NOT_CONNECTED_TO_INTERNET;
    return html.has_value();
  }
  const std::optional<std::string> path = filePath(url);
  if (!path) {
    error.code = URL_ERROR_UNSUPPORTED_URL;
    return false;
  }
  std::error_code ignored;
  std::ifstream in(*path, std::ios::binary);
  // The regular-file check matters besides the stream's state, since a directory can open as a
  // stream on some systems. The error_code overload keeps a missing path from throwing.
  if (!std::filesystem::is_regular_file(*path, ignored) || !in) {
    error.code = URL_ERROR_FILE_DOES_NOT_EXIST;
    return false;
  }
  title = titleOf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  return true;
}

}  // namespace

// Looser than filePath(): only the scheme counts, so "file:/a" passes here though filePath() finds
// no path in it.
bool isFileUrl(const std::string& url) {
  return lowerCase(url.substr(0, 5)) == "file:";
}

bool isBundleFileUrl(const std::string& url) {
  const std::optional<std::string> path = filePath(url);
  return path && Paths::isInBundle(*path);
}

// Hands the engine's events to the view's delegate and redraw handler.
class WebView::EngineClient : public web::PageClient {
 public:
  explicit EngineClient(WebView& view) : m_view(view) {}

  bool decideNavigation(const std::string& url, NavigationType type) override {
    return !m_view.m_delegate || m_view.m_delegate->shouldStartLoad(m_view, url, type);
  }
  void loadFinished() override {
    // The address is taken from the page before the delegate is called, because the delegate may
    // destroy the view; nothing may touch the view after that call.
    m_view.m_url = m_view.m_page->url();
    if (m_view.m_delegate) m_view.m_delegate->didFinishLoad(m_view);
  }
  void loadFailed(const URLError& error) override { m_view.reportFailure(error); }
  void frameChanged() override {
    if (m_view.m_redraw) m_view.m_redraw();
  }

 private:
  WebView& m_view;
};

WebView::WebView(const Rect& frame) : m_frame(frame) {
  liveViews().push_back(this);
  // The flag is read only here, so switching it later affects new views, not existing ones.
  if (scriptedPagesFlag()) return;
  // The client must exist before the page, which is handed a reference to it.
  m_engineClient = std::make_unique<EngineClient>(*this);
  m_page = web::newPage(*m_engineClient, int(frame.width), int(frame.height), Screen::main().scale());
}

WebView::~WebView() {
  std::vector<WebView*>& views = liveViews();
  views.erase(std::find(views.begin(), views.end(), this));
}

// The answer is the live list itself: creating or destroying a view while iterating over it
// invalidates the iteration.
const std::vector<WebView*>& WebView::all() {
  return liveViews();
}

void WebView::deleteCookies(const std::string& host) {
  web::deleteCookies(host);
}

std::vector<std::string> WebView::cookies(const std::string& url) {
  return web::cookies(url);
}

void WebView::setScriptedPages(bool scripted) {
  scriptedPagesFlag() = scripted;
}

bool WebView::scriptedPages() {
  return scriptedPagesFlag();
}

void WebView::setRemotePages(RemotePages pages) {
  remotePages() = std::move(pages);
}

void WebView::setAlpha(float alpha) {
  m_alpha = alpha;
  // A zero duration ends any running animation, so presentedAlpha() gives the new value at once.
  m_animationMicros = 0;
}

void WebView::animateAlpha(float alpha, double seconds) {
  // Must come first: it reads the old target, start and duration. An animation interrupted midway
  // thus goes on from the alpha now shown, without a jump.
  m_animationFrom = presentedAlpha();
  m_animationStart = Clock::now();
  m_animationMicros = int64_t(seconds * 1e6);
  m_alpha = alpha;
}

float WebView::presentedAlpha() const {
  const int64_t elapsed = Clock::now() - m_animationStart;
  if (m_animationMicros <= 0 || elapsed >= m_animationMicros) return m_alpha;
  // A clock that reads earlier than the start counts as no progress. Going from 0 to 1 over 2
  // seconds, the alpha after 0.5 seconds is 0.25.
  const float progress = float(std::max<int64_t>(elapsed, 0)) / float(m_animationMicros);
  return m_animationFrom + (m_alpha - m_animationFrom) * progress;
}

void WebView::loadRequest(const std::string& url) {
  // Normalized first, so the delegate is asked about the same form of the URL that is then loaded.
  navigate(web::normalizedUrl(url), NavigationType::OTHER);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl) {
  const std::string base = baseUrl.empty() ? "about:blank" : baseUrl;
  if (m_page)
    m_page->loadHtml(html, base);
  else
    startLoad(base, html);
}

void WebView::reload() {
  // A copy: the delegate may destroy the view while it decides.
  const std::string url = m_page ? m_page->url() : m_url;
  if (!url.empty()) navigate(url, NavigationType::RELOAD);
}

bool WebView::isLoading() const {
  return m_page ? m_page->isLoading() : m_pending.has_value();
}

std::optional<std::string> WebView::evaluateJavaScript(const std::string& script) {
  m_evaluatedScripts.push_back(script);
  if (m_page) return m_page->evaluate(script);
  // Only this exact text is answered from the scripted page's own title; the handler gets the
  // other scripts.
  if (script == TITLE_SCRIPT) return m_title;
  return m_scriptHandler ? m_scriptHandler(script) : std::nullopt;
}

uint32_t PagePicture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  // Rows lie one after another without padding: with width 4, pixel (1, 2) is at index 9. Widening
  // before the multiplication keeps large pictures from overflowing int.
  return pixels[size_t(y) * size_t(width) + size_t(x)];
}

const PagePicture* WebView::picture() const {
  return m_page ? m_page->frame() : nullptr;
}

void WebView::pointer(PointerPhase phase, Point location) {
  // Indexed by the view's own phase, so the entries must keep the order of WebView::PointerPhase.
  static const web::PointerPhase phases[] = {web::PointerPhase::PRESS, web::PointerPhase::MOVE,
                                             web::PointerPhase::RELEASE};
  if (m_page) m_page->pointer(phases[int(phase)], location);
}

void WebView::setSize(Size size) {
  if (m_page) m_page->resize(int(size.width), int(size.height));
}

void WebView::typeText(const std::string& text) {
  if (m_page) m_page->typeText(text);
}

void WebView::pressKey(Key key, EditingModifiers modifiers) {
  if (!m_page) return;
  switch (key) {
    case Key::COPY:
    case Key::CUT:
      // When the page copied nothing, the pasteboard keeps what it held.
      if (const std::optional<std::string> copied = m_page->copy(key == Key::CUT))
        Pasteboard::setString(*copied);
      break;
    case Key::PASTE:
      m_page->paste(Pasteboard::string());
      break;
    case Key::SELECT_ALL:
      m_page->selectAll();
      break;
    default:
      m_page->pressKey(keysymOf(key), modifiers);
      break;
  }
}

void WebView::navigate(const std::string& url, NavigationType type) {
  // Taken before the delegate is asked, since the delegate may destroy the view; after that call
  // no member may be read until the watch says the view is alive.
  const LifeToken::Watch watch = m_lifeToken.watch();
  const bool allowed = !m_delegate || m_delegate->shouldStartLoad(*this, url, type);
  if (!allowed || !watch.alive()) return;
  if (!m_page)
    startLoad(url);
  else if (type == NavigationType::RELOAD)
    m_page->reload();
  else
    m_page->load(url);
}

void WebView::callFromPage(const std::string& text) {
  // The delegate sees the call as a navigation to this scheme. If it allows it, the load goes
  // ahead, and a scripted view then fails it as an unsupported URL.
  navigate(JS_CALL_SCHEME + percentEncode(text), NavigationType::OTHER);
}

bool WebView::finishLoad() {
  if (!m_pending) return false;
  // Completes the load now; the turn startLoad() queued for it later finds its id no longer
  // pending and does nothing.
  completeLoad(m_pending->id);
  return true;
}

bool WebView::failLoad(const URLError& error) {
  if (!m_pending) return false;
  // Cleared before the delegate hears, so that it finds the view idle and can start another load
  // from the callback.
  m_pending.reset();
  reportFailure(error);
  return true;
}

void WebView::startLoad(const std::string& url, std::optional<std::string> html) {
  const LifeToken::Watch watch = m_lifeToken.watch();
  // The delegate hears of loads on later turns, never inside the call that started them.
  auto later = [this, watch](std::function<void()> task) {
    RunLoop::main().perform(
        [watch, task] {
          if (watch.alive()) task();
        },
        this);
  };
  // A replaced load still gets its ending, as a cancellation on a turn of its own.
  if (m_pending) later([this] { reportFailure({URL_ERROR_DOMAIN, URL_ERROR_CANCELLED}); });
  // Each load has its own id, so the queued turn of a replaced load cannot complete its successor:
  // with load 2 pending, completeLoad(1) returns at once.
  const uint64_t id = m_nextLoadId++;
  m_pending = Load{id, url, std::move(html)};
  later([this, id] { completeLoad(id); });
}

void WebView::completeLoad(uint64_t id) {
  if (!m_pending || m_pending->id != id) return;
  const std::string url = m_pending->url;
  const std::optional<std::string> html = std::move(m_pending->html);
  m_pending.reset();
  std::string title;
  URLError error;
  // An empty string is still a page given by the caller; only an absent one means that the URL is
  // to be read.
  if (html) {
    title = titleOf(*html);
  } else if (!readPage(url, title, error)) {
    // The address, title and HTML of the page shown before stay in place when a load fails.
    reportFailure(error);
    return;
  }
  m_url = url;
  m_title = title;
  m_html = html.value_or("");
  if (m_delegate) m_delegate->didFinishLoad(*this);
}

void WebView::reportFailure(const URLError& error) {
  if (m_delegate) m_delegate->didFailLoad(*this, error);
}

}  // namespace host
