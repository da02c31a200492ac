#ifndef HOST_SOURCE_WEBENGINE_H
#define HOST_SOURCE_WEBENGINE_H

// The browser engine behind host::WebView, private to host/: one web context per process, started
// when the first page needs it and ended with the program (its helper processes with it); each
// page renders offscreen into shared memory, without a display or a GPU, in a page process of its
// own that ends with the page and when it grows past its memory limit. The pages of the
// application's bundle are served by the engine's own scheme, which answers only files inside the
// bundle; their owner still sees them as file: URLs. The engine is a module loaded on the first
// call below (host/engines/WebEngine.cpp; see EngineModules.h); without it, every load fails with
// the reason.

#include <host/EditingKeys.h>
#include <host/Geometry.h>
#include <host/WebView.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::web {

// What a page tells its owner: on the main thread, each on a run-loop turn of its own, never from
// inside a call into the page, so the owner may destroy the page from any of them.
class PageClient {
 public:
  virtual ~PageClient() = default;
  // Answers whether the page may go to url: links, forms, page scripts, frames and redirects.
  // Loads the owner starts itself are not asked about.
  virtual bool decideNavigation(const std::string& url, NavigationType type) = 0;
  // The end of a load: each load the owner starts ends in one of these, a load that a newer one
  // replaced in a failure with URL_ERROR_CANCELLED.
  virtual void loadFinished() = 0;
  virtual void loadFailed(const URLError& error) = 0;
  // frame() holds a newer picture.
  virtual void frameChanged() = 0;
};

enum class PointerPhase { PRESS, MOVE, RELEASE };

// One page of the engine. When the engine cannot run here, every load fails with the reason.
class Page {
 public:
  virtual ~Page() = default;

  // A new size in points, at the same scale.
  virtual void resize(int width, int height) = 0;
  virtual void load(const std::string& url) = 0;
  virtual void loadHtml(const std::string& html, const std::string& baseUrl) = 0;
  virtual void reload() = 0;
  virtual bool isLoading() const = 0;
  // The address of the page shown or being loaded.
  virtual std::string url() const = 0;
  // The script's value as text; nothing for undefined, null, a thrown error or a page that gave
  // no answer in time.
  virtual std::optional<std::string> evaluate(const std::string& script) = 0;
  // The last picture the page drew, null before the first.
  virtual const PagePicture* frame() const = 0;

  // The first touch as the page's pointer, at location in the page's points.
  virtual void pointer(PointerPhase phase, Point location) = 0;
  // Text typed into the focused element, one key per character.
  virtual void typeText(const std::string& text) = 0;
  // A key by its X keysym (BackSpace, Return, arrows), with the modifiers held.
  virtual void pressKey(unsigned keysym, EditingModifiers modifiers) = 0;
  // The page's editor, after the keys sent before: selects all of the focused field (or of the
  // page); copies its selection, or cuts it, answering the text once the page has done so, nothing
  // when it copied nothing (no selection, a password field, no answer in time); pastes text where
  // its caret is, as from its own pasteboard.
  virtual void selectAll() = 0;
  virtual std::optional<std::string> copy(bool cut) = 0;
  virtual void paste(const std::string& text) = 0;
};

// The engine's entry points, as its module (see EngineModules.h) offers them; the functions below
// load the module and call these.
class EngineModule {
 public:
  virtual std::unique_ptr<Page> newPage(PageClient& client, int width, int height, float scale) = 0;
  virtual std::string failure() = 0;
  virtual std::string normalizedUrl(const std::string& url) = 0;
  virtual void setPageMemoryLimit(unsigned megabytes) = 0;
  virtual void setHelperFolder(const std::string& folder) = 0;
  virtual void deleteCookies(const std::string& host) = 0;
  virtual std::vector<std::string> cookies(const std::string& url) = 0;

 protected:
  ~EngineModule() = default;
};

// A page of width by height points, drawn at scale pixels per point.
std::unique_ptr<Page> newPage(PageClient& client, int width, int height, float scale);

// Empty when the engine runs here, else why it cannot; starts the engine when it did not yet.
std::string engineFailure();

// Runs the engine's events until done() or millis have passed; answers done(). The pages' owners
// hear of nothing meanwhile: a page tells its owner on a run-loop turn of its own.
bool runEventsUntil(const std::function<bool()>& done, unsigned millis);

// See WebView::deleteCookies and WebView::cookies; without the engine's module there is no store:
// nothing is deleted and there are no cookies.
void deleteCookies(const std::string& host);
std::vector<std::string> cookies(const std::string& url);

// url in the form the engine reads it (its own URL parser's); a URL it cannot read unchanged.
std::string normalizedUrl(const std::string& url);

// For tests: the memory, in megabytes, above which a page process is ended as if it had crashed,
// before the engine starts.
void setPageMemoryLimit(unsigned megabytes);

// For tests: the folder where the engine's helper programs are looked for, before the engine
// starts. An empty or wrong folder makes it fail to start.
void setHelperFolder(const std::string& folder);

}  // namespace host::web

#endif
