// The client's parts as handed to one another: a handle makes its part on first use and follows a
// release, so a part that holds one never reaches a part that is gone.

#include "HostTestSupport.h"
#include "LMAbstractServerData.h"
#include "LMClientPart.h"
#include "LMDataStore.h"
#include "LMFetchManager.h"
#include "LMImageData.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMSessionTwitter.h"
#include "LumenClient.h"

#include <host/KeyedArchive.h>
#include <host/Paths.h>

#include <gtest/gtest.h>

namespace {

// What another part may see of a part.
struct Counting {
  virtual ~Counting() = default;
  virtual int count() const = 0;
};

struct Numbered : Counting {
  explicit Numbered(int n) : number(n) {}
  int count() const override { return number; }
  int number;
};

// A second kind of part: one slot of each kind runs at a time.
struct OtherNumbered : Numbered {
  using Numbered::Numbered;
};

TEST(LumenClientTest, AHandleMakesItsPartOnFirstUseAndFollowsARelease) {
  int made = 0;
  LMClientLife life;
  LMClientPart<Numbered> slot(life, [&] { return std::make_unique<Numbered>(++made); });
  const LMPartHandle<Numbered> handle(slot);
  const LMPartHandle<Counting> seenAsCounting(slot);
  EXPECT_EQ(handle.existing(), nullptr);
  EXPECT_EQ(seenAsCounting.existing(), nullptr);
  EXPECT_EQ(handle->number, 1);
  EXPECT_EQ(handle.existing(), &slot.get());
  EXPECT_EQ(seenAsCounting.existing(), &slot.get());
  slot.release();
  EXPECT_EQ(handle.existing(), nullptr);
  EXPECT_EQ(seenAsCounting->count(), 2);
  EXPECT_EQ(made, 2);
}

// While its client ends, a part that is still there is reached as before, and one that has gone
// (or never was) stays gone: asking whether it is made answers none, and asking for it is a fault
// that names the part, where a new one used to be made for the going client.
TEST(LumenClientTest, NoPartIsMadeWhileItsClientEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int made = 0;
  LMClientLife life;
  LMClientPart<Numbered> kept(life, [&] { return std::make_unique<Numbered>(++made); });
  LMClientPart<OtherNumbered> released(life, [&] { return std::make_unique<OtherNumbered>(++made); });
  const LMPartHandle<Numbered> keptHandle(kept);
  const LMPartHandle<Counting> releasedHandle(released);
  keptHandle.get();
  releasedHandle.get();
  released.release();

  life.end();
  EXPECT_EQ(keptHandle->number, 1);
  EXPECT_EQ(releasedHandle.existing(), nullptr);
  EXPECT_DEATH(releasedHandle.get(), "OtherNumbered.*reached while its client ends");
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
    EXPECT_EQ(client.sessionTwitter().twitter().oauth().oauth_consumer_key(), "key-" + host);
    client.fetchManager().attemptToPrefetchTabs();
    ASSERT_FALSE(client.fetchManager()._fetchQueue().empty());
    EXPECT_EQ(client.fetchManager()._fetchQueue().front()->_url(), base + "profile.cuid");
  }
}

// The fetch manager hands what it reads from its file the image decoding of its own client.
TEST(LumenClientTest, TheFetchManagersFileDecodesImagesWithItsClientsDecoder) {
  host::Paths::setUserDataDirectory(hosttest::testFolder());
  const std::string url = "https://images.test/banner.png";
  LMImageData image(url);
  image.set_receivedData(host::Data{'I', 'M', 'G'});
  image.set_image(host::Value("decoded once"));
  ASSERT_TRUE(
      host::KeyedArchive::archiveToFile(host::Paths::documentsDirectory() + "/" + LMFetchManager::FILE_NAME,
                                        host::Array{image.encodeWithCoder()}));

  LumenClient client;
  client.sessionLinks().imageDecoding.install([](const host::Data& bytes) {
    return host::Value("decoded from " + std::to_string(bytes.size()) + " bytes");
  });
  const LMServerDataPtr cached = client.fetchManager().serverDataForURL(url);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->_image(), host::Value("decoded from 3 bytes"));
}

}  // namespace
