// The test service's sample pages, the ones the client's screens show end to end, fetched and
// decoded by the fetch manager as the screens fetch them.

#include "LMFetchManager.h"
#include "LMLoginHandler.h"
#include "LMPlayerData.h"
#include "LMUIDescription.h"
#include "LumenPlayer.h"
#include "ServiceSessionSupport.h"

#include <host/Text.h>

#include <nlohmann/json.hpp>

#include <set>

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

// The terms and the question whether the player accepts them, as the welcome asks them.
const char* const TERMS_QUESTION =
    "Play fair and be kind to other players;"
    "We count how often you play, to make the game better;|"
    "Accept the terms;Decline the terms;";

TEST_F(LumenSamplePagesTest, EveryPageArrivesAndDecodes) {
  struct Case {
    const char* name;
    const char* title;
    const char* rows;
  };
  const Case cases[] = {
      // A new player is asked to accept the terms first.
      {"splash.cuid", "Welcome", TERMS_QUESTION},
      {"splashtab.cuid", "Welcome", TERMS_QUESTION},
      {"logout", "Signed out", "Play with friends;Play as a guest;"},
      {"profiletab.cuid", "Home",
       "Leaderboard;Send feedback;Friends;Game Center;Elsewhere;Start over;Terms of service;"},
      {"leaderboardtab.cuid", "Leaderboard",
       "1.  Moss    18 250;2.  Tarn    17 900;3.  Quill   12 075;4.  Fenn     9 300;|Share your best score;"},
      {"leaderboard.cuid", "Leaderboard",
       "1.  Moss    18 250;2.  Tarn    17 900;3.  Quill   12 075;4.  Fenn     9 300;|Share your best score;"},
      {"challengestab.cuid", "Challenges", "Accept Moss's challenge;"},
      {"giftingtab.cuid", "Gifts", "No gifts yet;"},
      {"achievementstab.cuid", "Achievements", "No achievements yet;"},
      {"achievements.cuid", "Achievements", "No achievements yet;"},
      {"challenges.cuid", "Challenges", "Accept Moss's challenge;"},
      {"gifts_and_market.cuid", "Gifts", "No gifts yet;"},
      {"feedback.cuid", "Feedback", "Name;Reply;Send;"},
      {"links_out.cuid", "Elsewhere", "Our website;Store;Partner offer;A page that is gone;"},
      {"dialog.cuid", "Start over", "Forget my progress;Play as someone else;Sign out;"},
      {"someone_else.cuid", "Play as someone else", "Name;Play;"},
      {"player.cuid", "Your profile", "3 friends, 2 of them play this game;Not linked to Facebook;"},
      {"inbox.cuid", "News",
       "Accept Moss's challenge;Tarn beat your best score;New levels are coming to the meadow;"},
      {"dialog_done.cuid", "Start over", "Your progress is forgotten;"},
      {"friends.cuid", "Friends",
       "Facebook;Twitter;Find friends in your contacts;Your picture;Invite Moss by text message;"
       "Accept Moss's challenge;"},
      {"gamecenter.cuid", "Game Center",
       "Sign in to Game Center;Game Center leaderboards;Game Center achievements;Sync with Game Center;"},
      {"contacts.cuid", "Find friends",
       "Your contacts stay on your device until you send them;Send my contacts;"},
      {"picture.cuid", "Your picture", "Choose a picture;Choose from the album;Take a picture;"},
      {"twitter_pin.cuid", "Twitter", "PIN;Send the PIN;"},
      // Without a linked identity the settings pages offer the sign-in.
      {"facebook_settings.cuid?facebookID=100042&facebookAccessToken=forged", "Facebook",
       "Sign in with Facebook;"},
      {"twitter_settings.cuid?twitterToken=forged&twitterSecretToken=forged", "Twitter",
       "Sign in with Twitter;"},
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
  EXPECT_EQ(out->elementForItem(0, 0)["href"].stringValue(), "lumen-http://example.org/");
  EXPECT_EQ(out->elementForItem(1, 0)["href"].stringValue().rfind("itms://", 0), 0u);
  // The redirect goes through the service's plain listener.
  EXPECT_EQ(out->elementForItem(2, 0)["href"].stringValue(),
            "lumen-affiliate://127.0.0.1:" + std::to_string(m_service.httpPort()) + "/redirect?to=/offer");
  EXPECT_EQ(out->elementForItem(3, 0)["href"].stringValue(), m_base + "gone.cuid");

  const std::shared_ptr<LMUIDescription> dialog = fetch("dialog.cuid");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->elementForItem(0, 0)["yesnoconfirm"].stringValue(), "Forget all your progress?");
}

TEST_F(LumenSamplePagesTest, TheFormsTargetsAnswerWithWhatWasPosted) {
  struct Case {
    const char* page;
    nlohmann::json form;
    const char* rows;
  };
  const nlohmann::json contacts = {
      {"tarn@lumen.test", {{"name", "Tarn"}, {"image", "lumen-contactimage://2"}}},
      {"fenn@lumen.test", {{"name", "Fenn"}}},
      {"odd@lumen.test", "not a person"}};
  const Case cases[] = {
      {"feedback_sent.cuid", {{"name", "Moss"}, {"reply", 1}}, "Thank you, Moss;We will write back;"},
      {"feedback_sent.cuid", nlohmann::json::array(), "Thank you;No reply asked for;"},
      {"contacts_found.cuid", {{"contacts", contacts}}, "Invite the friends you chose;|Fenn;Tarn;"},
      {"contacts_found.cuid", {{"contacts", "none"}}, "No contacts were sent;"},
      {"contacts_invited.cuid",
       {{"invite/Tarn", 1}, {"invite/Fenn", 0}, {"invite/Ann Lee", 1}, {"name", 1}},
       "Invitations went to Ann Lee, Tarn;Back to your friends;"},
      {"contacts_invited.cuid", {{"invite/Fenn", 0}}, "No one was chosen to invite;Back to your friends;"},
      {"picture_kept.cuid", {{"shown", 1}}, "Your friends see your new picture;Back to your friends;"},
      {"picture_kept.cuid", {{"shown", 0}}, "Only you see your new picture;Back to your friends;"},
      {"friends.cuid",
       {{"smsSent", {{"result", 1}, {"recipients", {"5550100"}}}}},
       "Your message to 5550100 was sent;Back to your friends;"},
      {"friends.cuid",
       {{"smsSent", {{"result", 0}, {"recipients", {"5550100"}}}}},
       "Your message to 5550100 was not sent;Back to your friends;"},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<LMUIDescription> sent = fetch(c.page, c.form.dump());
    ASSERT_TRUE(sent) << c.page;
    EXPECT_EQ(rowTexts(*sent), c.rows) << c.form;
    EXPECT_EQ(m_service.requests().back()["method"], "POST");
    EXPECT_EQ(m_service.requests().back()["check"], "ok");
  }
  // Each contact is drawn with the picture the form named.
  const std::shared_ptr<LMUIDescription> found =
      fetch("contacts_found.cuid", nlohmann::json{{"contacts", contacts}}.dump());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->elementForItem(1, 1)["picture"].stringValue(), "lumen-contactimage://2");
  EXPECT_TRUE(found->elementForItem(0, 1)["picture"].isNull());
}

// A picture posted comes back on the page that answers the post, from the service's own address.
TEST_F(LumenSamplePagesTest, APostedPictureIsShownBack) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture";
  const std::shared_ptr<LMUIDescription> posted = fetch("picture_posted.cuid", jpeg);
  ASSERT_TRUE(posted);
  const std::string picture = posted->elementForItem(0, 0)["picture"].stringValue();
  EXPECT_EQ(picture, m_base + "posted_picture/0");
  const nlohmann::json kept = m_service.requests().back();
  EXPECT_EQ(kept["path"], "/lumen/picture_posted.cuid");
  EXPECT_EQ(kept["check"], "ok");
}

// The form that switches the player answers, for a name typed, a page whose cache text says the
// player changed; from then on the player's profile (drawn from the player's record, which it asks
// the client to read anew) is the new player's. Without a name it asks again and changes nothing.
// Asked again without the form (the way back to it), the page says who plays and changes nothing.
TEST_F(LumenSamplePagesTest, PlayingAsSomeoneElseSwitchesThePlayer) {
  const auto whoPlays = [this] {
    const std::shared_ptr<LMUIDescription> profile = fetch("player.cuid");
    EXPECT_TRUE(profile && profile->isCacheControlUpdatePlayerData());
    return profile ? profile->titleForGroup(0).stringValue() : "";
  };
  const std::shared_ptr<LMUIDescription> unnamed = fetch("player_switched.cuid", R"({"name": " "})");
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(rowTexts(*unnamed), "Type the name of who plays;");
  EXPECT_FALSE(unnamed->isCacheControlSwitchedUser());
  EXPECT_EQ(whoPlays(), "You play as quill");

  const std::shared_ptr<LMUIDescription> switched = fetch("player_switched.cuid", R"({"name": " wren "})");
  ASSERT_TRUE(switched);
  EXPECT_EQ(rowTexts(*switched), "You now play as wren;Your profile;");
  EXPECT_TRUE(switched->isCacheControlSwitchedUser());
  EXPECT_EQ(whoPlays(), "You play as wren");

  const std::shared_ptr<LMUIDescription> again = fetch("player_switched.cuid");
  ASSERT_TRUE(again);
  EXPECT_EQ(m_service.requests().back()["method"], "GET");
  EXPECT_EQ(rowTexts(*again), "You now play as wren;Your profile;");
  EXPECT_FALSE(again->isCacheControlSwitchedUser());
}

// The welcome asks a new player to accept the terms; each answer is kept for the player, in the
// player's record too, and the client hears it from the answer's address. Once answered the
// welcome leads on, and the terms page shows the answer and lets the player change it; another
// player is asked anew.
TEST_F(LumenSamplePagesTest, TheWelcomeAsksANewPlayerForTheTermsAndKeepsTheAnswer) {
  LMLoginHandler& login = client().loginHandler();
  client().playerLink().installInSession();
  LumenPlayer& player = LumenPlayer::sharedInstance();
  const auto recordSays = [&](const std::optional<std::string>& answer) {
    player.updatePlayerInfo();
    EXPECT_TRUE(runMainUntil([&] {
      const std::shared_ptr<LMPlayerData>& record = player.playerData();
      if (!record || player.updateState() != LumenPlayer::UPDATE_DONE) return false;
      const host::Value terms = record->_mainDataDictionary().value_or(host::Dictionary())["termsAccepted"];
      return answer ? terms == host::Value(*answer) : terms.isNull();
    })) << answer.value_or("no answer");
  };
  const struct {
    const char* answer;
    const char* said;
    const char* rows;
    bool accepted;
  } answers[] = {
      {"false", "You declined the terms",
       "How often you play stays on this device until you accept them;Play with friends;Play as a guest;",
       false},
      {"true", "You accepted the terms", "Play with friends;Play as a guest;", true}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.answer);
    const std::shared_ptr<LMUIDescription> answered =
        fetch(std::string("terms.cuid?termsAccepted=") + a.answer);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->titleForGroup(0), host::Value(a.said));
    EXPECT_EQ(rowTexts(*answered), a.rows);
    EXPECT_EQ(login.isUserTOSAccepted(), a.accepted);
    recordSays(a.answer);
    const std::shared_ptr<LMUIDescription> welcome = fetch("splash.cuid");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(rowTexts(*welcome), "Play with friends;Play as a guest;");
    const std::shared_ptr<LMUIDescription> terms = fetch("terms.cuid");
    ASSERT_TRUE(terms);
    EXPECT_NE(rowTexts(*terms).find(std::string("|") + a.said + ";|Accept the terms;"), std::string::npos)
        << rowTexts(*terms);
  }
  ASSERT_TRUE(fetch("player_switched.cuid", R"({"name": "wren"})"));
  const std::shared_ptr<LMUIDescription> welcome = fetch("splashtab.cuid");
  ASSERT_TRUE(welcome);
  EXPECT_EQ(rowTexts(*welcome), TERMS_QUESTION);
  recordSays(std::nullopt);
}

// Every page the theme's tabs open, and every page their rows lead to, arrives: a row's link to
// the service is a page (a form's submit posted to it, a picture's source sent a picture), and
// every switch has its form field, so that it turns. The one page that does not exist is the
// sample's "A page that is gone".
TEST_F(LumenSamplePagesTest, EveryRowLeadsToAPageAndEverySwitchTurns) {
  // The phone's and the tablet's bars, and the overlay's strip.
  std::vector<std::pair<std::string, std::optional<std::string>>> toVisit = {
      {"splashtab.cuid", {}},     {"profiletab.cuid", {}},  {"leaderboardtab.cuid", {}},
      {"challengestab.cuid", {}}, {"giftingtab.cuid", {}},  {"achievementstab.cuid", {}},
      {"profile.cuid", {}},       {"leaderboard.cuid", {}}, {"achievements.cuid", {}},
      {"inbox.cuid", {}}};
  std::set<std::string> visited;
  const std::set<std::string> imageSources = {"imagesubmitlibrary", "imagesubmitalbum", "imagesubmitcamera"};
  while (!toVisit.empty()) {
    const auto [name, form] = toVisit.back();
    toVisit.pop_back();
    if (!visited.insert(name).second) continue;
    const std::shared_ptr<LMUIDescription> page = fetch(name, form);
    ASSERT_TRUE(page && page->dataAvailable()) << name;
    for (int group = 0; group < page->numberOfGroups(); ++group) {
      for (int item = 0; item < page->itemsInGroup(group); ++item) {
        const host::Value element = page->elementForItem(item, group);
        const std::string text = name + ": " + element["text"].stringValue();
        const std::string type = element["type"].stringValue();
        const std::string formId = element["formid"].stringValue();
        const std::string href = element["href"].stringValue();
        if (host::startsWith(type, "form_switch") || href == "lumen://selectitem") {
          EXPECT_FALSE(formId.empty()) << text;
        }
        if (!host::startsWith(href, m_base) || href == m_base + "gone.cuid") continue;
        std::optional<std::string> posted;
        if (host::startsWith(formId, "submit")) posted = "{}";  // a form, or the contacts
        if (imageSources.count(formId)) posted = "\xFF\xD8\xFF\xE0 a picture";
        toVisit.emplace_back(href.substr(m_base.size()), posted);
      }
    }
  }
  EXPECT_TRUE(visited.count("picture_posted.cuid") && visited.count("game_dune.cuid")) << visited.size();
}

// The sample's challenge is open: its start is answered without a page, which starts it; another
// challenge has ended and its page says so.
TEST_F(LumenSamplePagesTest, TheSampleChallengeStartsAndAnotherHasEnded) {
  LMFetchManager& manager = LMFetchManager::sharedInstance();
  // A challenge's start stays queued once answered; a page that came with the answer is held.
  const auto answered = [&](const std::string& name) {
    auto request = std::make_shared<LMUIDescription>(m_base + name, LMFetchManager::PRIORITY_PAGE, 0);
    manager.queueServerData(request, LMFetchManager::PRIORITY_PAGE, 0);
    EXPECT_TRUE(runMainUntil([&] {
      const std::vector<nlohmann::json> requests = m_service.requests();
      return !requests.empty() && requests.back()["query"] == name.substr(name.find('?') + 1) &&
             !request->_networkOpInProgress();
    })) << name;
    return std::dynamic_pointer_cast<LMUIDescription>(manager.serverDataForURL(m_base + name));
  };
  const std::shared_ptr<LMUIDescription> started = answered("challenge_start?challengeID=moss-1");
  EXPECT_FALSE(started && started->_mainDataDictionary());
  const std::shared_ptr<LMUIDescription> ended = answered("challenge_start?challengeID=c1");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->viewTitle(), host::Value("challenge c1"));
}

}  // namespace
