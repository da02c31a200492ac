#ifndef LUMEN_TESTS_TWITTERTESTSUPPORT_H
#define LUMEN_TESTS_TWITTERTESTSUPPORT_H

// The test service playing Twitter, a client of the test's own with its settings pointing at the
// service, user defaults and a file credential store of the test's own, and the system log
// captured.

#include "ClientTestSupport.h"
#include "LMClientSettings.h"
#include "LMPrivateSession.h"
#include "LumenTestService.h"

#include <HostTestSupport.h>
#include <host/CredentialStore.h>
#include <host/HttpClient.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>
#include <host/UserDefaults.h>
#include <host/WebView.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include <string>
#include <vector>

namespace lumentest {

// The answers the test service gives for these PINs (see TwitterService in the service).
const char* const TWITTER_PIN = "7654321";
const char* const TWITTER_REFUSED_PIN = "0000000";
const char* const TWITTER_HALF_PIN = "1111111";

class TwitterServiceTest : public ClientTest {
 protected:
  host::ScriptedPagesScope m_scriptedPages;
  void SetUp() override {
    m_folder = hosttest::userDataFolder();
    ASSERT_NO_FATAL_FAILURE(m_service.start(m_folder, m_credentials));
    host::HttpClient::shared().setExtraCaFile(m_service.caFile());
    LMClientSettings settings;
    settings.setServiceHost("lumen.test");
    settings.setExtraCaFile(m_service.caFile());  // the session hands it to the HTTP client
    const std::string host = "127.0.0.1:" + std::to_string(m_service.port());
    settings.setTwitterWebHost(host);
    settings.setTwitterApiHost(host);
    settings.setTwitterMobileHost(host);
    settings.setTwitterConsumerKey(m_credentials.twitterConsumerKey);
    settings.setTwitterConsumerSecret(m_credentials.twitterConsumerSecret);
    useSettings(settings);
    host::UserDefaults::setStandardFile(m_folder + "/UserDefaults.txt");
    host::CredentialStore::setShared(std::make_unique<host::FileCredentialStore>(credentialFolder()));
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
  }

  void TearDown() override {
    host::WebView::setRemotePages(nullptr);  // what a test's pages answered
    ClientTest::TearDown();
    host::SystemLog::setSink(nullptr);
    host::CredentialStore::setShared(nullptr);
    while (host::RunLoop::main().runPending()) {
    }
  }

  std::string credentialFolder() const { return m_folder + "/credentials"; }
  LMPrivateSession& session() { return client().session(); }

  bool run(const std::function<bool()>& done) { return runUntil(host::RunLoop::main(), done); }

  // The user signs in on the service's log-in page shown in page (by the browser engine): taps the
  // user name field where the page shows it, types a name, goes on to the password and sends it.
  void signInOnPage(host::WebView& page, const std::string& password) {
    auto answers = [&page](const char* script, const char* answer) {
      return page.evaluateJavaScript(script) == std::optional<std::string>(answer);
    };
    ASSERT_TRUE(run([&] { return answers("document.forms.length", "1"); }));
    const std::optional<std::string> middle = page.evaluateJavaScript(
        "(b => (b.x + b.width / 2) + ' ' + (b.y + b.height / 2))"
        "(document.getElementById('username').getBoundingClientRect())");
    host::Point field;
    ASSERT_TRUE(middle && std::istringstream(*middle) >> field.x >> field.y);
    page.pointer(host::WebView::PointerPhase::PRESS, field);
    page.pointer(host::WebView::PointerPhase::RELEASE, field);
    ASSERT_TRUE(run([&] { return answers("document.activeElement.id", "username"); }));
    page.typeText("quill");
    page.pressKey(host::WebView::Key::TAB);
    page.typeText(password);
    page.pressKey(host::WebView::Key::RETURN);
  }

  // The service's records of the Twitter paths.
  std::vector<nlohmann::json> twitterRequests() const {
    std::vector<nlohmann::json> records;
    for (const nlohmann::json& record : m_service.requests()) {
      if (record["path"].get<std::string>().find("/lumen/") != 0) records.push_back(record);
    }
    return records;
  }

  bool logHas(const std::string& text) const { return anyLineHas(m_log, text); }

  ServiceCredentials m_credentials;
  LumenTestService m_service;
  std::string m_folder;
  std::vector<std::string> m_log;
};

}  // namespace lumentest

#endif
