// The session's credentials in the client's headers: what each header reads of the session, and
// requests through the session-wired transport accepted by the test service's own check.

#include "LMAbstractServerData.h"
#include "LMDataStore.h"
#include "ServerDataTestSupport.h"
#include "ServiceSessionSupport.h"

#include <host/Device.h>
#include <host/GameKit.h>
#include <host/Paths.h>

namespace {

using lumentest::StatusRecorder;
using Status = LMAbstractServerData::NetworkOpStatus;

class LMSessionCredentialsTest : public lumentest::ServiceSessionTest {
 protected:
  // Adds the session's headers to a request that is never sent, so a test can read them at once
  // without the service. Each call starts from an empty request and asks the shared session again,
  // so nothing carries over from an earlier call. Tests call startSession() first.
  host::HttpRequest headersFor(const std::string& url) {
    host::HttpRequest request;
    request.url = url;
    LMPrivateSession::sharedInstance().addHeadersToURLRequest(request);
    return request;
  }
};

TEST_F(LMSessionCredentialsTest, RequestsOfTheSessionPassTheServicesCheck) {
  LMPrivateSession& session = startSession();
  const LMRequestHeaders& headers = session.requestHeaders();
  // The space in "ach 1" and the slash in "board/1" have a meaning of their own in a URL, so these
  // requests also try how the builders place such arguments.
  const std::vector<std::string> urls = {session.serviceBaseUrl() + "page/start.cuid",
                                         headers.playerDataUrl(), headers.achievementObtainedUrl("ach 1", 1),
                                         headers.leaderboardScoreUrl("board/1", 250)};
  // The transfers report to this recorder through a plain pointer. Declared before them, it is
  // destroyed after the vector has let go of them.
  StatusRecorder recorder;
  std::vector<std::shared_ptr<LMAbstractServerData>> transfers;
  for (const std::string& url : urls) {
    transfers.push_back(std::make_shared<LMAbstractServerData>());
    transfers.back()->set_url(url);
    transfers.back()->initiateGetWithDelegate(&recorder, client().sessionLinks().httpHooks);
  }
  EXPECT_TRUE(runMainUntil([&] { return recorder.statuses.size() == urls.size(); }));
  // Statuses arrive in the order the transfers end, which need not be the order of the URLs. As
  // all are expected to be equal, the comparison doesn't depend on it.
  EXPECT_EQ(recorder.statuses, std::vector<int32_t>(urls.size(), Status::NETWORK_OP_SUCCEEDED));
  const std::vector<nlohmann::json> records = m_service.requests();
  // The loop below would pass over an empty list without checking a thing, so a wrong count ends
  // the test here.
  ASSERT_EQ(records.size(), urls.size());
  for (const nlohmann::json& record : records) {
    EXPECT_EQ(record["check"], "ok") << record["path"];
    EXPECT_EQ(record["headers"]["x-lumen-udid"], host::Device::uniqueIdentifier());
    EXPECT_EQ(record["headers"]["x-lumen-appversion"], "2.2000");
    EXPECT_EQ(record["headers"]["content-type"], "application/json");
  }

  // Once the session is gone, requests go without the client's headers.
  LMPrivateSession::releaseSharedInstance();
  // The references session and headers belong to the session just released and must not be used
  // from here on. The URLs are copies, and the client and the service come from the fixture.
  auto bare = std::make_shared<LMAbstractServerData>();
  bare->set_url(urls[0]);
  StatusRecorder refused;
  bare->initiateGetWithDelegate(&refused, client().sessionLinks().httpHooks);
  EXPECT_TRUE(runMainUntil([&] { return !refused.statuses.empty(); }));
  EXPECT_EQ(refused.statuses, std::vector<int32_t>{Status::NETWORK_OP_REFUSED});
  EXPECT_EQ(m_service.requests().back()["check"], "missing x-lumen-appid");
}

TEST_F(LMSessionCredentialsTest, HeadersReadTheSessionAtEachRequest) {
  LMPrivateSession& session = startSession();
  const std::string page = session.serviceBaseUrl() + "page/a";

  // The secret is the signature of the device's own identifier. This first request is kept so that
  // the secret sent under the override can be compared with it.
  host::HttpRequest first = headersFor(page);
  EXPECT_EQ(first.header("x-lumen-appid"), m_credentials.appId);
  const std::string ownId = host::Device::uniqueIdentifier();
  EXPECT_EQ(first.header("x-lumen-udid"), ownId);
  EXPECT_EQ(first.header("x-lumen-secret"), session.requestHeaders().signatureForPrefix(ownId));
  EXPECT_EQ(first.header("x-lumen-themecaps"), "");
  EXPECT_EQ(first.header("x-lumen-gcid"), "");

  // The override names the device from now on; the secret stays the run's.
  session.activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, "spoofed-1");
  m_theme.caps = "challengestab,giftingtab";
  host::HttpRequest later = headersFor(page);
  EXPECT_EQ(later.header("x-lumen-udid"), "spoofed-1");
  EXPECT_EQ(later.header("x-lumen-secret"), first.header("x-lumen-secret"));
  EXPECT_EQ(later.header("x-lumen-themecaps"), "challengestab,giftingtab");

  // Game Center headers need the setting, Game Center on the device and a known player.
  session.set_gcPlayerID(std::string("G:42"));
  session.set_gcPlayerAlias(std::string("Ann Lee"));
  session.set_gcSecret(std::string("gc-secret"));
  // The conditions are met one after another: first only the player is known, then the setting is
  // on as well, and only with Game Center available do the headers appear. Taking the player's
  // identifier away alone removes x-lumen-gcid again.
  host::GameKit::shared().setAvailable(false);
  EXPECT_EQ(headersFor(page).header("x-lumen-gcid"), "");
  session.activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  EXPECT_EQ(headersFor(page).header("x-lumen-gcid"), "");
  host::GameKit::shared().setAvailable(true);
  const host::HttpRequest withPlayer = headersFor(page);
  EXPECT_EQ(withPlayer.header("x-lumen-gcid"), "G:42");
  // The alias goes out percent-encoded: the space of "Ann Lee" becomes %20.
  EXPECT_EQ(withPlayer.header("x-lumen-gcalias"), "Ann%20Lee");
  EXPECT_EQ(withPlayer.header("x-lumen-gcsecret"), "gc-secret");
  session.set_gcPlayerID(std::nullopt);
  EXPECT_EQ(headersFor(page).header("x-lumen-gcid"), "");

  // Other hosts get none of it.
  EXPECT_TRUE(headersFor("https://other.test/lumen/page/a").headers.empty());
}

TEST_F(LMSessionCredentialsTest, TheDeviceIdentifierFollowsEveryChangeOfItsOverrideAndFolder) {
  LMPrivateSession& session = startSession();
  const std::string page = session.serviceBaseUrl() + "page/a";
  // Builds a new request at each call, so an identifier remembered from before a change would show
  // up here.
  const auto udid = [&] { return headersFor(page).header("x-lumen-udid"); };
  const std::string ownId = host::Device::uniqueIdentifier();
  LMDataStore& store = *session.dataStore();

  EXPECT_EQ(udid(), ownId);
  session.activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, "spoofed-1");
  EXPECT_EQ(udid(), "spoofed-1");
  // A null value ends the override, and the device's own identifier is sent again.
  session.activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, host::Value());
  EXPECT_EQ(udid(), ownId);
  // From here the store is changed directly, past the session's setter: by key, by a whole
  // dictionary and by an edit in place. The next request has to see each of them.
  store.setValue(LMDataStore::UDID, host::Value("spoofed-2"));
  EXPECT_EQ(udid(), "spoofed-2");
  store.removeValueForKey(LMDataStore::UDID);
  EXPECT_EQ(udid(), ownId);
  store.set_dictionary(host::Dictionary{{LMDataStore::UDID, host::Value("spoofed-3")}});
  EXPECT_EQ(udid(), "spoofed-3");
  // The edit works on the dictionary by reference and names no key to the store, so noticing
  // changes key by key would miss it.
  store.withDictionary([](host::Dictionary& all) { all[LMDataStore::UDID] = host::Value("spoofed-4"); });
  EXPECT_EQ(udid(), "spoofed-4");
  store.withDictionary([](host::Dictionary& all) { all.erase(LMDataStore::UDID); });
  EXPECT_EQ(udid(), ownId);

  // Another user-data folder holds another device identifier.
  host::Paths::setUserDataDirectory(m_folder + "/moved");
  const std::string movedId = host::Device::uniqueIdentifier();
  EXPECT_NE(movedId, ownId);
  EXPECT_EQ(udid(), movedId);
  // Going back to the first folder brings back the first identifier, so it is kept with the folder
  // and not made anew at each switch.
  host::Paths::setUserDataDirectory(m_folder);
  EXPECT_EQ(udid(), ownId);
}

}  // namespace
