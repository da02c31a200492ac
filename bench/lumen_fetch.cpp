// 1,000 fetches of a small page from the client's local test service through the fetch manager
// (queued at the prefetch priority, headers and signatures added by the session, answers decoded
// and cached, a notice per URL), beside the same GETs with the same headers made with plain
// libcurl multi. Both sides keep as many transfers running as the manager does, on connections
// kept for the whole run, and run on this process's one thread; the service runs in its own
// process, so the ratio compares this process's CPU time: the wall time is mostly the service's.
// The machine's load moves both sides' CPU time, so by default each side runs several times, the
// runs of the two sides shuffled together, and the medians are compared. It moves the ratio too: on
// an idle machine much of each side's time is the kernel's (waking from idle, about equal on both
// sides), which the load takes away, leaving the two sides' own work to compare.
#include "RatioReporter.h"

#include "LMFetchManager.h"
#include "LMPrivateSession.h"
#include "LMUIDescription.h"
#include "LumenClient.h"
#include "LumenTestCredentials.h"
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
    client = std::make_unique<LumenClient>(lumentest::serviceSettings(process, credentials));
    client->sessionLinks().themeManager = &theme;
    client->fetchManager().installInSession();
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

// What a plain libcurl client needs to run the same GETs: a multi handle whose connections stay
// open for the whole run (as the manager's client keeps them), and an easy handle per transfer
// slot.
struct PlainClient {
  struct Slot {
    CURL* easy = nullptr;
    std::string body;
  };

  curl_slist* headers;
  CURLM* multi = curl_multi_init();
  std::vector<Slot> slots = std::vector<Slot>(LMFetchManager::FETCH_BUDGET);

  explicit PlainClient(const Service& running) : headers(running.clientHeaders()) {
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(slots.size()));
    for (Slot& slot : slots) {
      slot.easy = curl_easy_init();
      curl_easy_setopt(slot.easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(slot.easy, CURLOPT_ACCEPT_ENCODING, "");  // the client's requests offer it too
      curl_easy_setopt(slot.easy, CURLOPT_CAINFO, running.process.caFile().c_str());
      curl_easy_setopt(slot.easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(slot.easy, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(slot.easy, CURLOPT_WRITEDATA, &slot.body);
      curl_easy_setopt(slot.easy, CURLOPT_PRIVATE, &slot);
    }
  }
  ~PlainClient() {
    for (Slot& slot : slots) curl_easy_cleanup(slot.easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
  }

  // Fetches every URL, at most one per slot at a time; answers how many did not answer 200.
  long fetch(const std::vector<std::string>& urls) {
    std::vector<Slot*> idle;
    for (Slot& slot : slots) idle.push_back(&slot);
    long failures = 0;
    size_t next = 0;
    for (size_t finished = 0; finished < urls.size();) {
      for (; next < urls.size() && !idle.empty(); ++next) {
        Slot* slot = idle.back();
        idle.pop_back();
        slot->body.clear();
        curl_easy_setopt(slot->easy, CURLOPT_URL, urls[next].c_str());
        curl_multi_add_handle(multi, slot->easy);
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        long code = 0;
        Slot* slot = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
        failures += message->data.result != CURLE_OK || code != 200;
        curl_multi_remove_handle(multi, slot->easy);
        idle.push_back(slot);
        ++finished;
      }
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    return failures;
  }
};

void BM_PlainCurlMulti(benchmark::State& state) {
  Service& running = service();
  if (!running.started()) return state.SkipWithError("the test service did not start");
  static PlainClient client(running);
  long failures = 0;
  for (auto _ : state) failures += client.fetch(running.urls);
  if (failures) state.SkipWithError("a plain request failed");
  state.counters["fetches"] = FETCHES;
}

}  // namespace

int main(int argc, char** argv) {
  // The process's CPU time, so that work a side hands to another thread is counted too.
  for (auto [role, side] : {std::pair{bench::RatioReporter::ENGINE, BM_FetchManager},
                            std::pair{bench::RatioReporter::BASELINE, BM_PlainCurlMulti}})
    bench::RatioReporter::registerSide("lumen_fetch_1000_pages", role, side)->MeasureProcessCPUTime();
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME,
                              {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
                               "--benchmark_report_aggregates_only=true"});
}
