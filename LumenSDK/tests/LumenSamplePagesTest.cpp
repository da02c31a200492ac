// The test service's sample pages, the ones the client's screens show end to end, fetched and
// decoded by the fetch manager as the screens fetch them.

#include "LMFetchManager.h"
#include "LMUIDescription.h"
#include "ServiceSessionSupport.h"

#include <nlohmann/json.hpp>

namespace {

class LumenSamplePagesTest : public lumentest::ServiceSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServiceSessionTest::SetUp());
    client().fetchManager().installInSession();
    m_base = startSession().serviceBaseUrl();
  }

  // The page as the fetch manager decodes it; null when it did not arrive.
  std::shared_ptr<LMUIDescription> fetch(const std::string& name, std::optional<std::string> form = {}) {
    LMFetchManager& manager = LMFetchManager::sharedInstance();
    auto request = std::make_shared<LMUIDescription>(m_base + name, LMFetchManager::PRIORITY_PAGE, 0);
    if (form) request->set_postData(host::Data(form->begin(), form->end()));
    manager.queueServerData(request, LMFetchManager::PRIORITY_PAGE, 0);
    EXPECT_TRUE(runMainUntil([&manager] { return manager._fetchQueue().empty(); })) << name;
    return std::dynamic_pointer_cast<LMUIDescription>(manager.serverDataForURL(m_base + name));
  }

  // The texts of a page's rows, group by group ("|" between groups).
  static std::string rowTexts(const LMUIDescription& page) {
    std::string text;
    for (int group = 0; group < page.numberOfGroups(); ++group) {
      if (group > 0) text += "|";
      for (int item = 0; item < page.itemsInGroup(group); ++item)
        text += page.elementForItem(item, group)["text"].stringValue() + ";";
    }
    return text;
  }

  std::string m_base;
};

TEST_F(LumenSamplePagesTest, EveryPageArrivesAndDecodes) {
  struct Case {
    const char* name;
    const char* title;
    const char* rows;
  };
  const Case cases[] = {
      {"splash.cuid", "Welcome", "Play with friends;"},
      {"splashtab.cuid", "Welcome", "Play with friends;"},
      {"profiletab.cuid", "Home", "Leaderboard;Send feedback;Elsewhere;Start over;"},
      {"leaderboardtab.cuid", "Leaderboard",
       "1.  Moss    18 250;2.  Tarn    17 900;3.  Quill   12 075;4.  Fenn     9 300;"},
      {"leaderboard.cuid", "Leaderboard",
       "1.  Moss    18 250;2.  Tarn    17 900;3.  Quill   12 075;4.  Fenn     9 300;"},
      {"challengestab.cuid", "Challenges", "No challenges yet;"},
      {"giftingtab.cuid", "Gifts", "No gifts yet;"},
      {"achievementstab.cuid", "Achievements", "No achievements yet;"},
      {"achievements.cuid", "Achievements", "No achievements yet;"},
      {"challenges.cuid", "Challenges", "No challenges yet;"},
      {"gifts_and_market.cuid", "Gifts", "No gifts yet;"},
      {"feedback.cuid", "Feedback", "Name;Reply;Send;"},
      {"links_out.cuid", "Elsewhere", "News;Store;"},
      {"dialog.cuid", "Start over", "Forget my progress;"},
      {"dialog_done.cuid", "Start over", "Your progress is forgotten;"},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<LMUIDescription> page = fetch(c.name);
    ASSERT_TRUE(page) << c.name;
    EXPECT_EQ(page->viewTitle(), host::Value(c.title)) << c.name;
    EXPECT_EQ(page->uiType(), LMUIDescription::GROUPED_TABLE) << c.name;
    EXPECT_EQ(rowTexts(*page), c.rows) << c.name;
  }
}

// The links the screens follow: a form's submit item, the links leaving the game, a question.
TEST_F(LumenSamplePagesTest, ThePagesCarryTheirLinksFormAndQuestion) {
  const std::shared_ptr<LMUIDescription> form = fetch("feedback.cuid");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->elementForItem(0, 0)["formid"].stringValue(), "name");
  EXPECT_EQ(form->elementForItem(2, 0)["formid"].stringValue(), "submit");
  EXPECT_EQ(form->elementForItem(2, 0)["href"].stringValue(), m_base + "feedback_sent.cuid");

  const std::shared_ptr<LMUIDescription> out = fetch("links_out.cuid");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->elementForItem(0, 0)["href"].stringValue().rfind("http://", 0), 0u);
  EXPECT_EQ(out->elementForItem(1, 0)["href"].stringValue().rfind("itms://", 0), 0u);

  const std::shared_ptr<LMUIDescription> dialog = fetch("dialog.cuid");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->elementForItem(0, 0)["yesnoconfirm"].stringValue(), "Forget all your progress?");
}

TEST_F(LumenSamplePagesTest, TheFormsTargetAnswersWithWhatWasPosted) {
  const std::shared_ptr<LMUIDescription> sent =
      fetch("feedback_sent.cuid", nlohmann::json{{"name", "Moss"}, {"reply", 1}}.dump());
  ASSERT_TRUE(sent);
  EXPECT_EQ(rowTexts(*sent), "Thank you, Moss;We will write back;");
  EXPECT_EQ(m_service.requests().back()["method"], "POST");
  EXPECT_EQ(m_service.requests().back()["check"], "ok");
}

}  // namespace
