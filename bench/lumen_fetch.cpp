// 1,000 fetches of a small page from the client's local test service through the fetch manager
// (queued at the prefetch priority, headers and signatures added by the session, answers decoded
// and cached, a notice per URL), beside the same GETs with the same headers made with plain
// libcurl multi, one after the other on one connection. Both sides run on this thread; the
// service runs in its own process, so the ratio compares this process's CPU time: the wall time
// is mostly the service's.
#include "RatioReporter.h"

#include "LMClientSettings.h"
#include "LMFetchManager.h"
#include "LMPrivateSession.h"
#include "LMUIDescription.h"
#include "LumenClient.h"
#include "LumenTestService.h"

#include <host/HttpClient.h>
#include <host/Paths.h>
#include <host/RunLoop.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const int FETCHES = 1000;

// A theme that is always there, so that the session starts.
struct AnyTheme : LMThemeManagerLink {
  std::optional<std::string> setCurrentTheme(const std::optional<std::string>& name) override { return name; }
  bool validateTheme(LMError*) override { return true; }
  std::optional<std::string> themeCapsString() override { return std::nullopt; }
};

// The service, and a client's session wired to it, for the whole run.
struct Service {
  AnyTheme theme;
  lumentest::ServiceCredentials credentials;
  lumentest::LumenTestService process;
  std::string folder =
      std::filesystem::temp_directory_path().string() + "/bench-lumen-fetch-" + std::to_string(getpid());
  std::vector<std::string> urls;
  std::unique_ptr<LumenClient> client;

  Service() {
    std::filesystem::create_directories(folder);
    host::Paths::setUserDataDirectory(folder);
    process.start(folder, credentials);
    LMClientSettings settings;
    settings.setServiceHost("127.0.0.1:" + std::to_string(process.port()));
    settings.setSigningStrings({credentials.signingStrings[0], credentials.signingStrings[1]});
    settings.setExtraCaFile(process.caFile());
    client = std::make_unique<LumenClient>(settings);
    client->links().themeManager = &theme;
    LMFetchManager::installInSession();
    client->session().sessionActivatedWithAppID(credentials.appId, nullptr, 2.2, std::string("bench"),
                                                credentials.secretKey);
    for (int i = 0; i < FETCHES; ++i) urls.push_back(process.baseUrl() + "page/p" + std::to_string(i));
  }
  ~Service() {
    client.reset();
    std::filesystem::remove_all(folder);
  }
  bool started() const { return process.port() != 0; }

  // The headers the client sends, as curl takes them.
  curl_slist* clientHeaders() const {
    host::HttpRequest request;
    request.url = urls[0];
    request.setHeader("Content-Type", "application/json");
    client->session().addHeadersToURLRequest(request);
    curl_slist* list = nullptr;
    for (const host::HttpRequest::Header& header : request.headers)
      list = curl_slist_append(list, (header.name + ": " + header.value).c_str());
    return list;
  }
};

Service& service() {
  static Service running;
  return running;
}

void BM_FetchManager(benchmark::State& state) {
  Service& running = service();
  if (!running.started()) return state.SkipWithError("the test service did not start");
  LMFetchManager& manager = running.client->fetchManager();
  host::RunLoop& loop = host::RunLoop::main();
  for (auto _ : state) {
    for (const std::string& url : running.urls)
      manager.queueServerData(std::make_shared<LMUIDescription>(url, LMFetchManager::PRIORITY_PREFETCH, 0),
                              LMFetchManager::PRIORITY_PREFETCH, 0);
    if (!lumentest::runUntil(
            loop, [&manager] { return manager._fetchQueue().empty(); }, 120))
      return state.SkipWithError("the fetches did not end");
    state.PauseTiming();
    if (manager._temporaryDataCache().size() != size_t(FETCHES))
      return state.SkipWithError("not every page was fetched");
    manager.clearDataWithCompleteClean(true);
    state.ResumeTiming();
  }
  state.counters["fetches"] = FETCHES;
}

// A small body collected per transfer, as the manager collects it.
size_t collect(char* bytes, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(bytes, size * count);
  return size * count;
}

void BM_PlainCurlMulti(benchmark::State& state) {
  Service& running = service();
  if (!running.started()) return state.SkipWithError("the test service did not start");
  curl_slist* headers = running.clientHeaders();
  CURLM* multi = curl_multi_init();
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_CAINFO, running.process.caFile().c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  long failures = 0;
  for (auto _ : state) {
    for (const std::string& url : running.urls) {
      body.clear();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_multi_add_handle(multi, easy);
      for (int active = 1; active;) {
        curl_multi_perform(multi, &active);
        if (active) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      }
      long code = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
      failures += code != 200;
      curl_multi_remove_handle(multi, easy);
    }
  }
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  if (failures) state.SkipWithError("a plain request failed");
  state.counters["fetches"] = FETCHES;
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("lumen_fetch_1000_pages", BM_FetchManager, BM_PlainCurlMulti);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter(bench::Clock::CPU_TIME);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
