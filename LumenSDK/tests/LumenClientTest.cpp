// The client's parts as handed to one another: a handle makes its part on first use and follows a
// release, so a part that holds one never reaches a part that is gone.

#include "HostTestSupport.h"
#include "LMAbstractServerData.h"
#include "LMClientPart.h"
#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LumenClient.h"

#include <host/HttpClient.h>
#include <host/Paths.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

namespace {

struct Numbered {
  int number;
};

TEST(LumenClientTest, AHandleMakesItsPartOnFirstUseAndFollowsARelease) {
  int made = 0;
  LMClientPart<Numbered> slot([&] { return std::make_unique<Numbered>(Numbered{++made}); });
  const LMPartHandle<Numbered> handle(slot);
  EXPECT_EQ(handle.existing(), nullptr);
  EXPECT_EQ(handle->number, 1);
  EXPECT_EQ(handle.existing(), &slot.get());
  slot.release();
  EXPECT_EQ(handle.existing(), nullptr);
  EXPECT_EQ(handle->number, 2);
  EXPECT_EQ(made, 2);
}

TEST(LumenClientTest, PartsReachTheClientsCurrentPartsWhateverTheOrderOfMaking) {
  host::Paths::setUserDataDirectory(hosttest::testFolder());
  LumenClient client;
  // The log-in handler comes before the session and the data store may be made anew under it.
  LMLoginHandler& handler = client.loginHandler();
  EXPECT_FALSE(LMPrivateSession::checkForSharedInstance());
  LMDataStore::releaseSharedInstance();
  client.dataStore().setValue(LMDataStore::LOGIN_HANDLER_TOS_ACCEPTED, true);
  EXPECT_TRUE(handler.isUserTOSAccepted());
  // The first opening of the screens asks the session's Game Center, which is made for it.
  handler.uiHasBeenActivated();
  EXPECT_TRUE(LMPrivateSession::checkForSharedInstance());
  EXPECT_TRUE(client.dataStore().valueForKey(LMDataStore::LOGIN_HANDLER_UI_ACTIVATED).boolValue());
}

// One client after another, each part works with its own client's settings.
TEST(LumenClientTest, EachClientHandsItsOwnSettingsToItsParts) {
  host::Paths::setUserDataDirectory(hosttest::testFolder());
  for (const std::string host : {"one.test", "two.test:8443"}) {
    SCOPED_TRACE(host);
    LMClientSettings settings;
    settings.setServiceHost(host);
    settings.setTwitterConsumerKey("key-" + host);
    LumenClient client(settings);
    EXPECT_EQ(client.settings().serviceHost(), host);
    const std::string base = "https://" + host + "/lumen/";
    EXPECT_EQ(client.session().serviceBaseUrl(), base);
    EXPECT_EQ(client.session().twitter().oauth().oauth_consumer_key(), "key-" + host);
    client.fetchManager().attemptToPrefetchTabs();
    ASSERT_FALSE(client.fetchManager()._fetchQueue().empty());
    EXPECT_EQ(client.fetchManager()._fetchQueue().front()->_url(), base + "profile.cuid");
  }
}

TEST(LumenClientTest, TheTransportHooksAndTheImageDecoderGoWithTheirClient) {
  const host::Data bytes{'I', 'M', 'G'};
  host::RunLoop loop;
  host::HttpClient http(loop);
  {
    LumenClient client;
    LMAbstractServerData::setImageDecoder([](const host::Data&) { return host::Value("image"); });
    LMServerDataHTTPHooks hooks;
    hooks.client = &http;
    LMAbstractServerData::setHTTPHooks(hooks);
    EXPECT_EQ(LMAbstractServerData::decodeImage(bytes), host::Value("image"));
    EXPECT_EQ(&LMAbstractServerData::httpClient(), &http);
  }
  EXPECT_TRUE(LMAbstractServerData::decodeImage(bytes).isNull());
  LumenClient next;
  EXPECT_TRUE(LMAbstractServerData::decodeImage(bytes).isNull());
  EXPECT_EQ(&LMAbstractServerData::httpClient(), &host::HttpClient::shared());
}

}  // namespace
