#include "HostTestSupport.h"

#include "LMAbstractServerData.h"
#include "LMAnalyticData.h"
#include "LMDataStore.h"
#include "LMImageData.h"
#include "LMPlayerData.h"
#include "LMServerDataDecoder.h"
#include "LMServerDataTypes.h"
#include "LMUIDescription.h"
#include "LumenClient.h"

#include <host/Json.h>
#include <host/KeyedArchive.h>
#include <host/Paths.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using host::Array;
using host::Dictionary;
using host::Value;

// Text that does not parse fails the test but still gives a null Value, so the caller runs on and
// reports its own mismatch too.
Value json(const std::string& text) {
  std::optional<Value> parsed = host::parseJson(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(Value());
}

// The failure decoding text raises; "" when it raises none.
std::string decodeFailure(const std::string& text) {
  // The decoded object is dropped, so "" means only that nothing was raised: an object and a null
  // pointer look the same here. Another kind of exception is not caught and fails the test.
  try {
    LMServerDataDecoder::serverDataFromJSONData(text);
  } catch (const LMServerDataException& failure) {
    return failure.reason();
  }
  return "";
}

TEST(LMAbstractServerDataTest, TypeNamesMapBothWays) {
  const std::vector<std::pair<int32_t, std::string>> table = {
      {1, "analytic"},   {2, "uidesc"},       {3, "image"},         {4, "token"},
      {5, "nullpost"},   {6, "leaderboard"},  {7, "gkleaderboard"}, {8, "gkachievement"},
      {9, "playerdata"}, {10, "achievement"}, {11, "affiliate"}};
  for (const auto& [number, name] : table) {
    EXPECT_EQ(LMAbstractServerData::stringFromDataType(number), name);
    EXPECT_EQ(LMAbstractServerData::dataTypeFromString(name), number);
  }
  // The numbers just outside 1 to 11 share one name, "unknown", which does not map back to any of
  // them: it gives -1, like other unlisted names. Matching is exact, so a capital letter or a
  // trailing space is enough to miss.
  for (int32_t number : {0, -1, 12}) EXPECT_EQ(LMAbstractServerData::stringFromDataType(number), "unknown");
  for (const char* name : {"unknown", "", "Image", "image "})
    EXPECT_EQ(LMAbstractServerData::dataTypeFromString(name), -1);
}

TEST(LMAbstractServerDataTest, EachKindDecodesFromItsEnvelopeAndEncodesBack) {
  const std::vector<std::pair<std::string, const std::type_info*>> kinds = {
      {"analytic", &typeid(LMAnalyticData)},
      {"uidesc", &typeid(LMUIDescription)},
      {"image", &typeid(LMImageData)},
      {"token", &typeid(LMDeviceToken)},
      {"nullpost", &typeid(LMNullPost)},
      {"leaderboard", &typeid(LMLeaderboardData)},
      {"gkleaderboard", &typeid(LMGameCenterLeaderboardData)},
      {"gkachievement", &typeid(LMGameCenterAchievementData)},
      {"playerdata", &typeid(LMPlayerData)},
      {"achievement", &typeid(LMAchievementData)},
      {"affiliate", &typeid(LMAffiliateData)}};
  for (const auto& [name, type] : kinds) {
    SCOPED_TRACE(name);
    // The comparison further down is between parsed values, so neither the order of the keys nor
    // the spacing of the written text matters, only that no member is lost or changed, the null
    // and the 2.5 in the list included.
    const std::string golden = R"({"data":{"score":1200,"name":"Ann","list":[1,2.5,true,null]},)"
                               R"("meta":{"timestamp":1300000000,"type":")" +
                               name + R"("}})";
    LMServerDataPtr object = LMServerDataDecoder::serverDataFromJSONData(golden);
    ASSERT_NE(object, nullptr);
    // Dereferencing makes typeid give the object's own class, not the pointer's base class. It
    // must match exactly, so a class derived from the expected one would fail.
    EXPECT_EQ(typeid(*object), *type);
    EXPECT_EQ(object->_dataType(), LMAbstractServerData::dataTypeFromString(name));
    EXPECT_EQ(object->_timeStamp().secondsSince1970, 1300000000.0);
    EXPECT_EQ(object->_url(), "");
    EXPECT_EQ(json(object->JSONRepresentation()), json(golden));

    // This envelope has no "data", so the object knows where its content comes from but has none
    // yet, and dataAvailable is false.
    const std::string withInternal =
        R"({"meta":{"type":")" + name + R"(","timestamp":5},)" +
        R"("internal":{"url":"https://example.test/lumen/x.cuid","pri":410,"nocache":true}})";
    object = LMServerDataDecoder::serverDataFromJSONData(withInternal);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_url(), "https://example.test/lumen/x.cuid");
    EXPECT_EQ(object->_fetchPriority(), 410);
    EXPECT_TRUE(object->doNotCache());
    EXPECT_FALSE(object->dataAvailable());
    EXPECT_EQ(json(object->JSONRepresentationWithInternal(true)), json(withInternal));
    // The plain form leaves "internal" out even though the object has a url and priority; only the
    // call with true writes them.
    EXPECT_EQ(json(object->JSONRepresentation()),
              json(R"({"meta":{"type":")" + name + R"(","timestamp":5}})"));
  }
}

TEST(LMAbstractServerDataTest, APageDecodedWithoutInternalPartWaitsAtTheLowestPriority) {
  LMServerDataPtr page = LMServerDataDecoder::serverDataFromJSONData(R"({"meta":{"type":"uidesc"}})");
  EXPECT_EQ(page->_fetchPriority(), 10000);
  EXPECT_EQ(page->_uiViewType(), LMAbstractServerData::MAIN_SCREENS_PAGE);
  EXPECT_EQ(page->_timeStamp().secondsSince1970, 0.0);
}

// Parts are judged after the whole text is read. "meta":5 and "data":[1] would each raise if they
// stood last, but here later ones replace them. The closing "internal":null likewise wipes out the
// priority 3, which leaves 0.
TEST(LMAbstractServerDataTest, ARepeatedPartOfTheEnvelopeCountsAsItsLast) {
  LMServerDataPtr page = LMServerDataDecoder::serverDataFromJSONData(
      R"({"data":[1],"meta":5,"meta":{"type":"uidesc","timestamp":7},"data":{"a":1},"internal":{"pri":3},)"
      R"("internal":null,"meta":{"type":"image","timestamp":9}})");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->_dataType(), LMAbstractServerData::IMAGE);
  EXPECT_EQ(page->_timeStamp().secondsSince1970, 9.0);
  EXPECT_EQ(page->_mainDataDictionary(), (Dictionary{{"a", 1}}));
  EXPECT_EQ(page->_fetchPriority(), 0);
}

// The fraction is cut off, not rounded: 1300000000.75 is written as 1300000000, where rounding
// would give 1300000001. Decoding keeps it, so a time stamp can lose up to a second by being
// written and read again.
TEST(LMAbstractServerDataTest, AFractionalTimeStampDecodesExactlyAndEncodesAsWholeSeconds) {
  LMServerDataPtr object = LMServerDataDecoder::serverDataFromJSONData(
      R"({"meta":{"type":"leaderboard","timestamp":1300000000.75}})");
  EXPECT_EQ(object->_timeStamp().secondsSince1970, 1300000000.75);
  EXPECT_EQ(object->JSONRepresentation(), R"({"meta":{"timestamp":1300000000,"type":"leaderboard"}})");
}

// The internal part depends on the url: without one it is left out even when asked for. Once a url
// is set it appears with the priority and caching flag at their defaults, 0 and false.
TEST(LMAbstractServerDataTest, AnObjectWithoutUrlOrDataWritesItsMetaOnly) {
  LMNullPost post;
  post.set_timeStamp({42.9});
  EXPECT_EQ(post.JSONRepresentationWithInternal(true), R"({"meta":{"timestamp":42,"type":"nullpost"}})");
  post.set_url("https://example.test/lumen/post");
  EXPECT_EQ(json(post.JSONRepresentationWithInternal(true))["internal"],
            json(R"({"url":"https://example.test/lumen/post","pri":0,"nocache":false})"));
}

// Callers have two outcomes to handle. Broken text or a part of the wrong kind raises, while a
// sound envelope whose type is absent or unknown gives a null pointer. Empty text has a reason of
// its own.
TEST(LMAbstractServerDataTest, UndecodableTextRaisesAndEnvelopesWithoutKnownMetaGiveNothing) {
  const std::string unable = "Unable to decode data";
  // The last two entries test limits. 200000 nested brackets must end in the exception and not
  // exhaust the stack, and a string of MAX_JSON_SIZE characters exceeds the size limit once its
  // envelope is added.
  const std::vector<std::pair<std::string, std::string>> raising = {
      {"", "No data supplied to initFromJSONData"},
      {"[1,2]", unable},
      {"\"meta\"", unable},
      {"{\"meta\":", unable},
      {"{\"meta\":{}} trailing", unable},
      {R"({"meta":5})", unable},
      {R"({"meta":{"type":5}})", unable},
      {R"({"meta":{"type":"image","timestamp":"soon"}})", unable},
      {R"({"meta":{"type":"image","timestamp":null}})", unable},
      {R"({"meta":{"type":"image"},"data":[1]})", unable},
      {R"({"meta":{"type":"image"},"internal":"x"})", unable},
      {R"({"meta":{"type":"image"},"internal":{"url":7}})", unable},
      {R"({"meta":{"type":"image"},"internal":{"pri":"high"}})", unable},
      {"{\"meta\":{\"type\":\"im\xff\"}}", unable},
      // Any member is read, and a repeated part counts as its last.
      {R"({"meta":{"type":"image"},"other":[1,]})", unable},
      {R"({"meta":{"type":"image"},"meta":[]})", unable},
      {R"({"meta":{"type":"image"},"data":{},"data":"x"})", unable},
      {std::string(200000, '[') + std::string(200000, ']'), unable},
      {R"({"meta":{"type":"image"},"data":{"x":")" + std::string(LMAbstractServerData::MAX_JSON_SIZE, 'a') +
           "\"}}",
       unable},
  };
  for (const auto& [text, reason] : raising) {
    EXPECT_EQ(decodeFailure(text), reason) << text.substr(0, 60);
  }
  // A repeated "meta" replaces the earlier one and is not merged with it: after {"type":"image"},
  // a later {"timestamp":1} leaves no type, so the result is null.
  for (const char* text :
       {"{}", R"({"data":{}})", R"({"meta":{}})", R"({"meta":{"type":"unknown"}})", R"({"meta":null})",
        R"({"meta":{"type":"image"},"meta":null})", R"({"meta":{"type":"image"},"meta":{"timestamp":1}})",
        // The type is judged before the time stamp.
        R"({"meta":{"type":"unknown","timestamp":"soon"}})", R"({"meta":{"timestamp":"soon"}})"}) {
    EXPECT_EQ(LMServerDataDecoder::serverDataFromJSONData(text), nullptr) << text;
  }
}

// Equality looks at the data alone: a and b are equal despite different urls. Objects without data
// equal nothing, not even themselves, so isEqual cannot serve as an identity test.
TEST(LMAbstractServerDataTest, EqualityIsByDataDictionaryAndPrioritiesCompareUnsigned) {
  LMLeaderboardData a("https://example.test/a"), b("https://example.test/b"), none1, none2;
  a.set_mainDataDictionary(Dictionary{{"id", 1}});
  b.set_mainDataDictionary(Dictionary{{"id", 1}});
  EXPECT_TRUE(a.isEqual(b));
  b.set_mainDataDictionary(Dictionary{{"id", 2}});
  EXPECT_FALSE(a.isEqual(b));
  EXPECT_FALSE(none1.isEqual(none2));
  EXPECT_FALSE(none1.isEqual(none1));

  a.set_fetchPriority(10);
  b.set_fetchPriority(-1);  // 0xffffffff: after everything
  // -1 means that a goes first, since the lower number is the more urgent. Compared as signed
  // numbers, 10 against -1 would give the opposite order.
  EXPECT_EQ(a.fetchComparator(b), -1);
  EXPECT_EQ(b.fetchComparator(a), 1);
  EXPECT_EQ(a.fetchComparator(a), 0);
}

// Images "decode" when their bytes begin with "IMG".
class ServerDataArchiveTest : public ::testing::Test {
 protected:
  // Holds only the byte count, which is enough to show that the whole of the image's bytes reached
  // the decoder.
  struct FakeImage {
    size_t size;
  };
  LMImageDecoding m_images;

  void SetUp() override {
    m_images.install([](const host::Data& bytes) {
      // The size is checked first because reading three bytes from a shorter buffer would run past
      // its end. A null Value is how a decoder says that the bytes are no image.
      if (bytes.size() < 3 || std::string(bytes.begin(), bytes.begin() + 3) != "IMG") return Value();
      return Value(host::ObjectRef(std::make_shared<FakeImage>(FakeImage{bytes.size()})));
    });
  }

  // Through a keyed archive's bytes and back, as the caches and queues keep their objects.
  LMServerDataPtr throughArchive(const LMAbstractServerData& object) const {
    const host::Data bytes = *host::KeyedArchive::archivedData(object.encodeWithCoder());
    return LMServerDataDecoder::initWithCoder(*host::KeyedArchive::unarchive(bytes)->dictionary(), m_images);
  }
};

TEST_F(ServerDataArchiveTest, ObjectsComeBackFromTheirArchives) {
  // The two numbers come back as a single priority, 10 + 3 = 13.
  LMUIDescription page("https://example.test/lumen/home.cuid", 10, 3);
  page.set_mainDataDictionary(*json(R"({"title":"Home","groups":[]})").dictionary());
  page.set_doNotCacheOverride(true);
  LMServerDataPtr back = throughArchive(page);
  ASSERT_NE(dynamic_cast<LMUIDescription*>(back.get()), nullptr);
  EXPECT_EQ(back->_url(), page._url());
  EXPECT_EQ(back->_fetchPriority(), 13);
  EXPECT_TRUE(back->doNotCache());
  EXPECT_TRUE(back->isEqual(page));
  EXPECT_EQ(back->JSONRepresentationWithInternal(true), page.JSONRepresentationWithInternal(true));
}

TEST_F(ServerDataArchiveTest, AnImageKeepsItsBytesInTheArchiveOnlyWhileItHasThem) {
  LMImageData image("https://example.test/lumen/banner.png");
  image.set_receivedData(host::Data{'I', 'M', 'G', 1, 2, 3});
  // Decoding comes before archiving here. The bytes go into the archive, and the copy read back
  // has the decoded image (3 letters + 3 bytes = 6) but no received bytes, so archiving that copy
  // again writes no image key.
  ASSERT_FALSE(image.imageDataAsUIImage(m_images).isNull());
  EXPECT_EQ(image.encodeWithCoder().count(LMAbstractServerData::ARCHIVE_IMAGE_KEY), 1u);

  LMServerDataPtr back = throughArchive(image);
  ASSERT_NE(back->_image().object<FakeImage>(), nullptr);
  EXPECT_EQ(back->_image().object<FakeImage>()->size, 6u);
  EXPECT_TRUE(back->_receivedData().empty());
  EXPECT_EQ(back->encodeWithCoder().count(LMAbstractServerData::ARCHIVE_IMAGE_KEY), 0u);

  LMImageData notAnImage("https://example.test/lumen/broken.png");
  notAnImage.set_receivedData(host::Data{'G', 'I', 'F'});
  EXPECT_TRUE(notAnImage.imageDataAsUIImage(m_images).isNull());
  EXPECT_EQ(notAnImage.encodeWithCoder().count(LMAbstractServerData::ARCHIVE_IMAGE_KEY), 0u);
}

// Unlike decoding from text, reading an archive neither raises nor gives null. A missing entry, a
// number, broken JSON and an envelope without "meta" all end as an object of type 0, with no url
// and no data.
TEST_F(ServerDataArchiveTest, AnArchiveThatDoesNotDecodeGivesAnEmptyObject) {
  const std::vector<Dictionary> archives = {{},
                                            {{"LMAbstractServerData", 5}},
                                            {{"LMAbstractServerData", "not json"}},
                                            {{"LMAbstractServerData", "{}"}}};
  for (const Dictionary& archive : archives) {
    LMServerDataPtr object = LMServerDataDecoder::initWithCoder(archive, m_images);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->_dataType(), 0);
    EXPECT_EQ(object->_url(), "");
    EXPECT_FALSE(object->dataAvailable());
  }
}

TEST(LMAbstractServerDataTest, ReceivedBytesBecomeTheObjectTheyDescribe) {
  auto page = std::make_shared<LMUIDescription>("https://example.test/lumen/p.cuid", 10, 0);
  const std::string answer = R"({"meta":{"type":"uidesc","timestamp":1},"data":{"title":"P"}})";
  page->set_receivedData(host::Data(answer.begin(), answer.end()));
  // The answer carries no url, so the new object takes over the old one's. The result is a
  // different object, and a caller has to go on with the returned pointer.
  LMServerDataPtr updated = LMServerDataDecoder::serverDataFromUpdatedData(*page, LMImageDecoding());
  ASSERT_NE(updated, page);
  EXPECT_EQ(updated->_url(), page->_url());
  EXPECT_EQ(static_cast<LMUIDescription&>(*updated).viewTitle(), Value("P"));

  // Text that is not JSON, an envelope without a type and no bytes at all each give back the very
  // same object. The exception that direct decoding raises for the first and last does not get
  // out.
  for (const std::string garbage : {"<html>", "{}", ""}) {
    page->set_receivedData(host::Data(garbage.begin(), garbage.end()));
    EXPECT_EQ(LMServerDataDecoder::serverDataFromUpdatedData(*page, LMImageDecoding()), page) << garbage;
  }

  // An image's bytes, even an envelope's, stay its own: the image decodes them.
  auto image = std::make_shared<LMImageData>("https://example.test/lumen/p.png");
  image->set_receivedData(host::Data(answer.begin(), answer.end()));
  LMImageDecoding images;
  // The decoder returns the number of bytes it was given, so the check below shows that the image
  // received the answer whole, not just its "data" part.
  images.install([](const host::Data& bytes) { return Value(int64_t(bytes.size())); });
  EXPECT_EQ(LMServerDataDecoder::serverDataFromUpdatedData(*image, images), image);
  EXPECT_EQ(image->_image(), Value(int64_t(answer.size())));
}

TEST(LMAbstractServerDataTest, DeviceTokenPostsItsHexFormAndIsNeverCached) {
  // Each byte becomes two lowercase digits, with a leading zero where needed: 0x01 gives "01". The
  // closing 0x00 gives "00" and does not end the text early.
  LMDeviceToken token(host::Data{0x01, 0xab, 0xff, 0x00});
  ASSERT_TRUE(token._postData());
  EXPECT_EQ(std::string(token._postData()->begin(), token._postData()->end()), "01abff00");
  EXPECT_TRUE(token.doNotCache());
  EXPECT_EQ(token._dataType(), LMAbstractServerData::DEVICE_TOKEN);
}

TEST(LMAbstractServerDataTest, PlayerDataReadsItsKeysWithTheirDefaults) {
  // Friend counts default to -1, which keeps "not known" apart from a real count of 0, while the
  // badge simply starts at 0.
  LMPlayerData none;
  EXPECT_EQ(none.lumenFriends(), -1);
  EXPECT_EQ(none.gameFriends(), -1);
  EXPECT_EQ(none.badge(), 0);
  EXPECT_FALSE(none.facebookUser());
  EXPECT_EQ(none.lumenplayerid(), std::nullopt);
  EXPECT_TRUE(none.goods().isNull());

  LMPlayerData player;
  // The values come in loose forms: the number 1 counts as true for facebookuser, and the id
  // 1234.0 is read as the text "1234", without a fraction. An empty goods list reads as null, the
  // same as a missing one.
  player.set_mainDataDictionary(
      *json(R"({"lumenuser":"ann","facebookuser":1,"twitteruser":false,"lumenfriends":4,
      "badge":2,"lumenplayerid":1234.0,"goods":[],"balances":{"gold":3}})")
           .dictionary());
  EXPECT_EQ(player.lumenUser(), Value("ann"));
  EXPECT_TRUE(player.facebookUser());
  EXPECT_FALSE(player.twitterUser());
  EXPECT_EQ(player.lumenFriends(), 4);
  EXPECT_EQ(player.badge(), 2);
  EXPECT_EQ(player.lumenplayerid(), "1234");
  EXPECT_TRUE(player.goods().isNull());  // empty
  EXPECT_EQ(player.balances(), json(R"({"gold":3})"));

  LMPlayerData post;
  // Both setters add to one post body: setting the balances keeps the goods set before.
  post.setGoods(Array{"sword"});
  post.setBalances(Dictionary{{"gold", 5}});
  ASSERT_TRUE(post._postData());
  EXPECT_EQ(json(std::string(post._postData()->begin(), post._postData()->end())),
            json(R"({"goods":["sword"],"balances":{"gold":5}})"));
}

TEST(LMAbstractServerDataTest, AnalyticReportCarriesDeviceSessionAndTheReadyUsageLog) {
  host::Paths::setUserDataDirectory(hosttest::testFolder());
  LumenClient client;
  // The tab activation is logged and then moved to the ready log, which gives the report its
  // single usage entry.
  client.dataStore().logUsageDataForTabActivated("tab1");
  client.dataStore().moveUsageDataToReadyToGo();

  LMAnalyticData report;
  EXPECT_TRUE(report.dataAvailable());
  LMAnalyticData::SessionFacts session;
  session.appId = "app-1";
  session.appVersion = 2.2;
  session.lastSessionLength = 14;
  session.minsSinceLast = 90;
  session.connection = "wifi";
  report.populateWithCurrentData(session, client.dataStore());
  const Dictionary& data = *report._mainDataDictionary();
  // These values depend on the machine running the test, so they are only required not to be
  // empty.
  for (const char* key : {"osversion", "devicemodel", "deviceuname", "preferredlang"}) {
    EXPECT_NE(Value::lookup(data, key).stringValue(), "") << key;
  }
  EXPECT_EQ(Value::lookup(data, "appid"), Value("app-1"));
  EXPECT_EQ(Value::lookup(data, "appversion"), Value(2.2));
  EXPECT_EQ(Value::lookup(data, "minssincelast"), Value(90));
  EXPECT_EQ(Value::lookup(data, "connection"), Value("wifi"));
  EXPECT_EQ(Value::lookup(data, "usage").array()->size(), 1u);
  // No gkplayerid is supplied here, and the key is then left out altogether, not sent with an
  // empty value.
  EXPECT_EQ(data.count("gkplayerid"), 0u);
  EXPECT_EQ(json(report.JSONRepresentation())["data"], Value(data));  // the report travels as JSON
}

}  // namespace
