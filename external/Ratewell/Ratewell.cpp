#include "Ratewell.h"

#include <host/AlertView.h>
#include <host/Clock.h>
#include <host/HttpClient.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>
#include <host/URLOpener.h>
#include <host/UserDefaults.h>
#include <lang/Integer.h>

#include <mutex>
#include <thread>

namespace {

const double QUALIFYING_SECONDS = 604800.0;  // a week
const long long QUALIFYING_LAUNCHES = 10;

enum Button { NO_THANKS = 0, RATE_NOW = 1, REMIND_ME_LATER = 2 };

// The network test's request gives up after this.
const int TEST_REQUEST_SECONDS = 20;

const char* const REVIEW_PATH = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews";
const char* const REVIEW_QUERY =
    "id=APP_ID&onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software";

// The bookkeeping thread of the last launch. A process may end without waitForBookkeeping (an
// exit from anywhere): then this joins the thread, where a joinable std::thread would abort the
// exit. It is made after the main run loop (and the user defaults' holder), which the thread uses,
// so it goes before them.
struct Bookkeeping {
  std::mutex mutex;
  std::thread thread;

  ~Bookkeeping() { join(); }
  void join() {
    std::lock_guard<std::mutex> lock(mutex);
    if (thread.joinable()) thread.join();
  }
};

Bookkeeping& bookkeeping() {
  host::RunLoop::main();
  static Bookkeeping instance;
  return instance;
}

double secondsSince1970() {
  return double(host::Clock::now()) / 1e6;
}

// Hears the network test's request and does nothing with it.
class IgnoredAnswer : public host::HttpConnectionDelegate {
  void didReceiveResponse(long, const std::string&) override {}
  void didReceiveData(const char*, size_t) override {}
  void didFinishLoading() override {}
  void didFailWithError(const std::string&) override {}
};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

void Ratewell::appLaunched(const Configuration& configuration) {
  std::shared_ptr<Ratewell> ratewell = std::make_shared<Ratewell>(configuration);
  Bookkeeping& last = bookkeeping();
  last.join();
  std::lock_guard<std::mutex> lock(last.mutex);
  last.thread = std::thread([ratewell] { ratewell->countLaunch(); });
}

void Ratewell::waitForBookkeeping() {
  bookkeeping().join();
}

std::string Ratewell::reviewURL() const {
  std::string url = std::string("http://") + m_configuration.storeHost + REVIEW_PATH + "?" + REVIEW_QUERY;
  replaceAll(url, "APP_ID", std::to_string(m_configuration.storeAppId));
  return url;
}

// Runs on the bookkeeping thread; the user defaults are safe to use from any thread.
void Ratewell::countLaunch() {
  host::UserDefaults& defaults = host::UserDefaults::standard();
  const double now = secondsSince1970();
  const std::string& version = m_configuration.version;
  if (defaults.typeOf(CURRENT_VERSION) == host::UserDefaults::NONE)
    defaults.setString(CURRENT_VERSION, version);
  if (defaults.stringForKey(CURRENT_VERSION) == version) {
    double launchDate = defaults.doubleForKey(LAUNCH_DATE);
    if (launchDate == 0) {
      launchDate = now;
      defaults.setDouble(LAUNCH_DATE, launchDate);
    }
    const long long count = lang::Integer::addSaturating(defaults.integerForKey(LAUNCH_COUNT), 1);
    defaults.setInteger(LAUNCH_COUNT, count);
    const bool answered = defaults.boolForKey(DECLINED_TO_RATE) || defaults.boolForKey(RATED_CURRENT_VERSION);
    const bool qualifies = count > QUALIFYING_LAUNCHES || now - launchDate > QUALIFYING_SECONDS;
    if (qualifies && !answered && connectedToNetwork()) {
      std::shared_ptr<Ratewell> self = shared_from_this();
      host::RunLoop::main().perform([self] { self->showPrompt(); });
    }
  } else {
    defaults.setString(CURRENT_VERSION, version);
    defaults.setDouble(LAUNCH_DATE, now);
    defaults.setInteger(LAUNCH_COUNT, 1);
    defaults.setBool(RATED_CURRENT_VERSION, false);
    defaults.setBool(DECLINED_TO_RATE, false);
  }
  defaults.synchronize();
}

bool Ratewell::connectedToNetwork() const {
  const std::optional<unsigned> flags = host::Reachability::defaultRouteFlags();
  if (!flags) {
    host::SystemLog::write("Error. Could not recover network reachability flags");
    return false;
  }
  const bool requested = requestTestPage();
  const bool reachable =
      (*flags & host::Reachability::REACHABLE) && !(*flags & host::Reachability::CONNECTION_REQUIRED);
  const bool transient = *flags & host::Reachability::TRANSIENT_CONNECTION;
  return requested && (reachable || transient);
}

// The connection runs on the main run loop; its answer is not looked at, and nothing waits for it.
// Without an address there is nothing to request and the flags alone answer.
bool Ratewell::requestTestPage() const {
  const std::string& url = m_configuration.networkTestURL;
  if (url.empty()) return true;
  if (!host::isOpenableURL(url)) return false;
  host::HttpRequest request;
  request.url = url;
  request.limits.deadlineSeconds = TEST_REQUEST_SECONDS;
  // Fresh from the server: nothing between may answer from a cache.
  request.setHeader("Cache-Control", "no-cache");
  request.setHeader("Pragma", "no-cache");
  host::RunLoop::main().perform([request] {
    static IgnoredAnswer ignored;
    host::HttpClient::shared().start(request, &ignored);
  });
  return true;
}

void Ratewell::showPrompt() {
  const host::AlertView alert("If you like " + m_configuration.appName + ", please rate it. Thanks!", "",
                              "No, Thanks", {"Rate Now", "Remind me later"});
  std::shared_ptr<Ratewell> self = shared_from_this();
  alert.show([self](int buttonIndex) { self->answered(buttonIndex); });
}

void Ratewell::answered(int buttonIndex) {
  host::UserDefaults& defaults = host::UserDefaults::standard();
  if (buttonIndex == NO_THANKS) {
    defaults.setBool(DECLINED_TO_RATE, true);
  } else if (buttonIndex == RATE_NOW) {
    host::openURL(reviewURL());
    defaults.setBool(RATED_CURRENT_VERSION, true);
  }
  defaults.synchronize();
}
