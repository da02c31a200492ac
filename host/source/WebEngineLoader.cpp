#include "EngineModules.h"
#include "WebEngine.h"

#include <host/RunLoop.h>

namespace host::web {

namespace {

const engines::Entry& moduleEntry() {
  // The static keeps the first outcome for the life of the process, a failure included: a module
  // that did not load is not tried again.
  static const engines::Entry entry = engines::callEntry(engines::WEB_MODULE, engines::WEB_ENTRY);
  return entry;
}

// Null when the module cannot be loaded.
EngineModule* engineModule() {
  return static_cast<EngineModule*>(moduleEntry().engine);
}

// A page without the engine's module: each load fails on a later turn with the reason.
class UnavailablePage final : public Page {
 public:
  explicit UnavailablePage(PageClient& client) : m_client(client) {}
  // A failure still waiting on the run loop holds this page's address, so it is withdrawn before
  // the page goes.
  ~UnavailablePage() override { RunLoop::main().cancelPerforms(this); }

  void resize(int, int) override {}
  void load(const std::string&) override { fail(); }
  void loadHtml(const std::string&, const std::string&) override { fail(); }
  void reload() override { fail(); }
  bool isLoading() const override { return false; }
  std::string url() const override { return ""; }
  std::optional<std::string> evaluate(const std::string&) override { return std::nullopt; }
  const PagePicture* frame() const override { return nullptr; }
  void pointer(PointerPhase, Point) override {}
  void typeText(const std::string&) override {}
  void pressKey(unsigned, EditingModifiers) override {}
  void selectAll() override {}
  std::optional<std::string> copy(bool) override { return std::nullopt; }
  void paste(const std::string&) override {}

 private:
  PageClient& m_client;

  void fail() {
    // This class is used only when the module is null, so engineFailure() answers with the load
    // error.
    const URLError error(URL_ERROR_DOMAIN, URL_ERROR_UNKNOWN,
                         "the browser engine cannot start: " + engineFailure());
    // The error is captured by value because fail() returns before the task runs; the second
    // argument is the key that the destructor cancels by.
    RunLoop::main().perform([this, error] { m_client.loadFailed(error); }, this);
  }
};

}  // namespace

std::unique_ptr<Page> newPage(PageClient& client, int width, int height, float scale) {
  if (EngineModule* module = engineModule()) return module->newPage(client, width, height, scale);
  return std::make_unique<UnavailablePage>(client);
}

std::string engineFailure() {
  if (EngineModule* module = engineModule()) return module->failure();
  return "its module cannot be loaded: " + moduleEntry().failure;
}

void deleteCookies(const std::string& host) {
  if (EngineModule* module = engineModule()) module->deleteCookies(host);
}

std::vector<std::string> cookies(const std::string& url) {
  EngineModule* module = engineModule();
  return module ? module->cookies(url) : std::vector<std::string>();
}

std::string normalizedUrl(const std::string& url) {
  EngineModule* module = engineModule();
  return module ? module->normalizedUrl(url) : url;
}

void setPageMemoryLimit(unsigned megabytes) {
  if (EngineModule* module = engineModule()) module->setPageMemoryLimit(megabytes);
}

void setHelperFolder(const std::string& folder) {
  if (EngineModule* module = engineModule()) module->setHelperFolder(folder);
}

}  // namespace host::web
