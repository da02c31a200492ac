/*
 * Checks the answers a page description gives about the dictionary it holds: groups, items, tabs,
 * cache words, activating links and type names. Pages come from pageWith, which parses JSON text
 * and passes the dictionary to the setter, except for one left without data and one made by the
 * server data decoder. Getters are asked after the data is set, and the editing calls are followed
 * by the same getters to show that they read the changed data. Data of the wrong shape is expected
 * to give null, zero or false, not an error.
 */
#include "LMUIDescription.h"

#include "LMServerDataDecoder.h"

#include <host/Json.h>

#include <gtest/gtest.h>

namespace {

using host::Dictionary;
using host::Value;

// Text that is not a JSON object records a test failure but does not stop the test: the page comes
// back without data. A fatal ASSERT cannot be used here, because GoogleTest allows it only in
// functions returning void.
LMUIDescription pageWith(const std::string& dataJson) {
  LMUIDescription page("https://example.test/lumen/page.cuid", 10, 0);
  std::optional<Value> data = host::parseJson(dataJson);
  EXPECT_TRUE(data && data->dictionary()) << dataJson;
  if (data && data->dictionary()) page.set_mainDataDictionary(*data->dictionary());
  return page;
}

// The first item with a "redirect" key holds null there, so a search that looked at the value
// instead of the key would skip "Go" and find "Later".
const char* const SAMPLE_PAGE = R"({
  "uitype": "groupedtable", "title": "Friends", "cache": "basedata,update_global_nav",
  "groups": [
    {"title": "Top", "items": [{"type": "banner", "image": "https://example.test/b1.png"},
                               {"type": "link", "text": "Open", "href": "lumen://friends.cuid"}]},
    {"title": "More", "items": [{"type": "text", "text": "Go", "redirect": null},
                                {"type": "text", "text": "Later", "redirect": "x"}]}
  ],
  "tabs": [{"id": "home"}, {"id": "me"}],
  "uidata": {"type": "web"}
})";

TEST(LMUIDescriptionTest, ReadsGroupsItemsTabsAndTitles) {
  LMUIDescription page = pageWith(SAMPLE_PAGE);
  EXPECT_EQ(page._fetchPriority(), 10);
  EXPECT_EQ(page._uiViewType(), LMAbstractServerData::MAIN_SCREENS_PAGE);
  EXPECT_EQ(page.viewTitle(), Value("Friends"));
  EXPECT_EQ(page.uiType(), LMUIDescription::GROUPED_TABLE);
  EXPECT_TRUE(page.uiTypeAsTableViewStyle());
  EXPECT_EQ(page.numberOfGroups(), 2);
  EXPECT_EQ(page.titleForGroup(1), Value("More"));
  EXPECT_EQ(page.itemsInGroup(0), 2);
  // The item index comes first and the group index second: (1, 0) is the link in "Top", while (0,
  // 1) would be the "Go" text in "More".
  EXPECT_EQ(page.elementTypeForItem(1, 0), Value("link"));
  EXPECT_EQ(page.elementForItem(1, 0)["href"], Value("lumen://friends.cuid"));
  EXPECT_EQ(page.numberOfTabs(), 2);
  EXPECT_EQ(page.elementForTab(1)["id"], Value("me"));
  EXPECT_EQ(page.flatUIElement()["type"], Value("web"));
  EXPECT_EQ(page.uiElementForRedirect()["text"], Value("Go"));  // "redirect" present, even as null

  // Taking "Go" out of group 1 leaves "Later" as the first item with a "redirect" key, which the
  // redirect check below relies on.
  page.removeElementForItem(0, 1);
  // Index 2 equals the group's item count, so this insertion appends and is still in range.
  page.insertElement(Dictionary{{"type", "new"}}, 2, 0);
  EXPECT_EQ(page.elementTypeForItem(2, 0), Value("new"));
  EXPECT_EQ(page.uiElementForRedirect()["text"], Value("Later"));
  page.removeElementForItem(5, 0);  // outside: nothing changes
  page.insertElement(Dictionary{}, 9, 0);
  EXPECT_EQ(page.itemsInGroup(0), 3);
}

TEST(LMUIDescriptionTest, PagesOfTheWrongShapeOrWithoutDataAnswerNothing) {
  LMUIDescription empty("", 10000, 0);
  // Each value has a type its getter does not expect. The array holding "no_cache" must not count
  // as cache text, and "groups" is a dictionary where a list is wanted.
  LMUIDescription wrong = pageWith(R"({"uitype":7,"cache":["no_cache"],"groups":{"items":[]},"tabs":"x"})");
  // Here the list itself is right but its elements are not: a number, a group whose items are
  // text, and a group with no items.
  LMUIDescription wrongGroups = pageWith(R"({"groups":[5,{"items":"none"},{"title":"t"}]})");
  for (const LMUIDescription* page : {&empty, &wrong, &wrongGroups}) {
    EXPECT_EQ(page->uiType(), LMUIDescription::UI_TYPE_UNKNOWN);
    EXPECT_FALSE(page->isCacheControlNoCache());
    EXPECT_EQ(page->numberOfTabs(), 0);
    EXPECT_TRUE(page->elementForTab(0).isNull());
    EXPECT_EQ(page->itemsInGroup(0), 0);
    EXPECT_EQ(page->itemsInGroup(-1), 0);
    EXPECT_TRUE(page->elementForItem(0, 1).isNull());
    EXPECT_FALSE(page->containsActivateUi());
    EXPECT_TRUE(page->uiElementForRedirect().isNull());
  }
  // Groups are counted by list length whatever their shape, so the number 5 counts as a group but
  // has a null title.
  EXPECT_EQ(wrongGroups.numberOfGroups(), 3);
  EXPECT_TRUE(wrongGroups.titleForGroup(0).isNull());
}

TEST(LMUIDescriptionTest, CacheControlWordsAreFoundBySubstring) {
  struct Case {
    const char* cache;
    bool initial, isMutable, globalNav, playerData, switchedUser, noCache;
  };
  const Case cases[] = {
      {"basedata", true, false, false, false, false, false},
      {"mutable", false, true, false, false, false, false},
      {"no_cache", false, true, false, false, false, true},  // a no-cache page is mutable too
      {"update_global_nav update_user_data", false, false, true, true, false, false},
      {"xswitched_userx", false, false, false, false, true, false},
      {"", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cache);
    // The words are spliced into the JSON without escaping, so a new case must not contain quotes
    // or backslashes.
    LMUIDescription page = pageWith(std::string(R"({"cache":")") + c.cache + "\"}");
    EXPECT_EQ(page.isCacheControlInitial(), c.initial);
    EXPECT_EQ(page.isCacheControlMutable(), c.isMutable);
    EXPECT_EQ(page.isCacheControlUpdateGlobalNav(), c.globalNav);
    EXPECT_EQ(page.isCacheControlUpdatePlayerData(), c.playerData);
    EXPECT_EQ(page.isCacheControlSwitchedUser(), c.switchedUser);
    EXPECT_EQ(page.isCacheControlNoCache(), c.noCache);
  }
}

// The words are noted when the data is set: setting it again, or decoding, or copying a page,
// answers for the data the page holds then.
TEST(LMUIDescriptionTest, CacheControlWordsFollowTheDataSet) {
  LMUIDescription page = pageWith(R"({"cache":"no_cache"})");
  EXPECT_TRUE(page.isCacheControlNoCache());
  page.set_mainDataDictionary(Dictionary{{"cache", "basedata"}});
  EXPECT_FALSE(page.isCacheControlNoCache());
  EXPECT_TRUE(page.isCacheControlInitial());
  // The copy is taken while the page holds "basedata" and must keep that answer after the original
  // loses its data.
  const LMUIDescription copy = page;
  page.set_mainDataDictionary(std::nullopt);
  EXPECT_FALSE(page.isCacheControlInitial());
  EXPECT_TRUE(copy.isCacheControlInitial());

  const LMServerDataPtr decoded = LMServerDataDecoder::serverDataFromJSONData(
      R"({"meta":{"type":"uidesc"},"data":{"cache":"switched_user"}})");
  ASSERT_NE(decoded, nullptr);
  // The cast is unchecked, so it depends on "uidesc" being decoded to this class; the assertion
  // above guards the dereference.
  EXPECT_TRUE(static_cast<const LMUIDescription&>(*decoded).isCacheControlSwitchedUser());
}

TEST(LMUIDescriptionTest, ActivatingLinksCountUnlessLabelledCancel) {
  struct Case {
    const char* href;
    const char* text;
    bool counts;
  };
  const Case cases[] = {
      {"lumen://activateui", "Join", true},          {"lumen://activateuiasguest", "Guest", true},
      {"game:lumen-activateui://now", "Join", true}, {"xlumen-activateuiasguest://", "Join", true},
      {"lumen://activateui", "Cancel", false},       {"lumen://activateui/more", "Join", false},
      {"lumen://home.cuid", "Join", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    // The link sits in the second group, after an item with no href, so the search has to pass
    // both to find it.
    LMUIDescription page =
        pageWith(std::string(R"({"groups":[{"items":[{"text":"a"}]},{"items":[{"href":")") + c.href +
                 R"(","text":")" + c.text + "\"}]}]}");
    EXPECT_EQ(page.containsActivateUi(), c.counts);
  }
}

TEST(LMUIDescriptionTest, UiTypeNames) {
  const std::pair<const char*, LMUIDescription::UiType> cases[] = {
      {"groupedtable", LMUIDescription::GROUPED_TABLE},
      {"plaintable", LMUIDescription::PLAIN_TABLE},
      {"toplevel", LMUIDescription::TOP_LEVEL},
      {"GroupedTable", LMUIDescription::UI_TYPE_UNKNOWN}};
  // Names are matched with their case, and of the four only "groupedtable" gives the table view
  // style.
  for (const auto& [name, type] : cases) {
    LMUIDescription page = pageWith(std::string(R"({"uitype":")") + name + "\"}");
    EXPECT_EQ(page.uiType(), type) << name;
    EXPECT_EQ(page.uiTypeAsTableViewStyle(), type == LMUIDescription::GROUPED_TABLE) << name;
  }
}

}  // namespace
