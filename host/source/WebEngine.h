#ifndef HOST_SOURCE_WEBENGINE_H
#define HOST_SOURCE_WEBENGINE_H

// The browser engine behind host::WebView, private to host/: one web context per process, started
// when the first page needs it and ended with the program (its helper processes with it); each
// page renders offscreen into shared memory, without a display or a GPU, in a page process of its
// own that ends with the page and when it grows past its memory limit. The pages of the
// application's bundle are served by the engine's own scheme, which answers only files inside the
// bundle; their owner still sees them as file: URLs.

#include <host/Geometry.h>
#include <host/WebView.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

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
  // A page of width by height points, drawn at scale pixels per point.
  Page(PageClient& client, int width, int height, float scale);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // A new size in points, at the same scale.
  void resize(int width, int height);
  void load(const std::string& url);
  void loadHtml(const std::string& html, const std::string& baseUrl);
  void reload();
  bool isLoading() const;
  // The address of the page shown or being loaded.
  std::string url() const;
  // The script's value as text; nothing for undefined, null, a thrown error or a page that gave
  // no answer in time.
  std::optional<std::string> evaluate(const std::string& script);
  // The last picture the page drew, null before the first.
  const PagePicture* frame() const;

  // The first touch as the page's pointer, at location in the page's points.
  void pointer(PointerPhase phase, Point location);
  // Text typed into the focused element, one key per character.
  void typeText(const std::string& text);
  // An editing key by its X keysym (BackSpace, Return, arrows).
  void pressKey(unsigned keysym);

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

// Empty when the engine runs here, else why it cannot; starts the engine when it did not yet.
std::string engineFailure();

// Runs the engine's events until done() or millis have passed; answers done(). The pages' owners
// hear of nothing meanwhile: a page tells its owner on a run-loop turn of its own.
bool runEventsUntil(const std::function<bool()>& done, unsigned millis);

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
