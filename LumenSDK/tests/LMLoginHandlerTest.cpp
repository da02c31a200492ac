#include "SessionTestSupport.h"

namespace {

class LMLoginHandlerTest : public lumentest::SessionTest {};

const int64_t SECOND_MICROS = 1000000;

// What a later run finds: the handler and the store come back from the file.
void restart() {
  // Both have to go: a surviving handler would answer from its cached flags, and a surviving store
  // would hide whether anything reached the file. References taken earlier are dead after this, so
  // tests call sharedInstance() again.
  LMLoginHandler::releaseSharedInstance();
  LMDataStore::releaseSharedInstance();
}

TEST_F(LMLoginHandlerTest, AFirstRunIsLoggedOutWithoutTermsAndFirstOfTheDay) {
  LMLoginHandler& handler = LMLoginHandler::sharedInstance();
  EXPECT_FALSE(handler.isUserLoggedIn());
  EXPECT_FALSE(handler.isUserTOSAccepted());
  EXPECT_TRUE(handler.isFirstUiActivationToday());
}

TEST_F(LMLoginHandlerTest, OnlyTheFirstOpeningEverRestartsTheQueues) {
  LMPrivateSession::sharedInstance().startPostManager();
  LMLoginHandler::sharedInstance().uiHasBeenActivated();
  LMLoginHandler::sharedInstance().uiHasBeenActivated();
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isUserLoggedIn());
  // Two openings give one retry. The counter belongs to the test's post manager and outlives the
  // restart below, so it must still read 1 there.
  EXPECT_EQ(1, m_postManager->retries);

  restart();
  LMLoginHandler::sharedInstance().uiHasBeenActivated();
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isUserLoggedIn());
  EXPECT_EQ(1, m_postManager->retries);
}

TEST_F(LMLoginHandlerTest, TheTermsAnswerHoldsNowAndAfterARestart) {
  LMLoginHandler::sharedInstance().tosWereAccepted();
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isUserTOSAccepted());
  restart();
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isUserTOSAccepted());

  // The second half starts from a stored yes, so it shows that a no replaces it in the file as
  // well as in memory.
  LMLoginHandler::sharedInstance().tosWereDeclined();
  EXPECT_FALSE(LMLoginHandler::sharedInstance().isUserTOSAccepted());
  restart();
  EXPECT_FALSE(LMLoginHandler::sharedInstance().isUserTOSAccepted());
}

TEST_F(LMLoginHandlerTest, FlagsAreReadOncePerRunAndWrittenOnlyOnChange) {
  LMLoginHandler& handler = LMLoginHandler::sharedInstance();
  handler.setTosAcceptedProxy(true);
  handler.setActivatedUiProxy(true);
  // Empties the store behind the handler's back; the flags still read true below because they come
  // from the cache.
  LMPrivateSession::sharedInstance().TEST_deleteLumenUserData();
  EXPECT_TRUE(handler.isUserTOSAccepted());
  EXPECT_TRUE(handler.isUserLoggedIn());

  // The cache already says YES: nothing goes to the emptied store.
  handler.setTosAcceptedProxy(true);
  EXPECT_TRUE(stored("loginHandlerTosAccepted").isNull());

  restart();
  EXPECT_FALSE(LMLoginHandler::sharedInstance().isUserTOSAccepted());
  EXPECT_FALSE(LMLoginHandler::sharedInstance().isUserLoggedIn());
}

TEST_F(LMLoginHandlerTest, TheFirstActivationStampLastsTwelveHoursInclusive) {
  LMLoginHandler& handler = LMLoginHandler::sharedInstance();
  handler.setIsFirstUiActivationToday(false);
  const host::Value stamp = stored("loginHandlerUiActivatedTimer");
  // The clock counts microseconds while the stamp holds seconds from a later origin, hence the
  // division and the subtraction.
  EXPECT_DOUBLE_EQ(double(lumentest::START_MICROS) / 1e6 - 978307200, stamp.doubleValue());
  EXPECT_FALSE(handler.isFirstUiActivationToday());

  // The window is given in seconds. The stamp is now exactly that old and still counts; one second
  // more, further down, ends it.
  m_clock.advance(LMLoginHandler::FIRST_ACTIVATION_WINDOW * SECOND_MICROS);
  handler.setIsFirstUiActivationToday(false);  // still inside: the stamp stays
  EXPECT_EQ(stamp, stored("loginHandlerUiActivatedTimer"));
  EXPECT_FALSE(handler.isFirstUiActivationToday());

  m_clock.advance(SECOND_MICROS);
  EXPECT_TRUE(handler.isFirstUiActivationToday());
  handler.setIsFirstUiActivationToday(false);
  EXPECT_NE(stamp, stored("loginHandlerUiActivatedTimer"));

  // Setting true removes the stamp instead of writing one, and a missing stamp reads as the first
  // activation.
  handler.setIsFirstUiActivationToday(true);
  EXPECT_TRUE(stored("loginHandlerUiActivatedTimer").isNull());
  EXPECT_TRUE(handler.isFirstUiActivationToday());
}

TEST_F(LMLoginHandlerTest, AChangeOfPlayerResetsItsStandingInOrder) {
  // Writes into the same list as the score posting recorder, so the order of calls across the two
  // objects can be checked, not just that each was made.
  struct : lumentest::RecordingPlayer {
    std::vector<std::string>* shared;
    void updatePlayerInfo() override { shared->push_back("player"); }
    void facebookLogoutOnClientOnly() override { shared->push_back("facebook"); }
  } player;
  // The pointer has no initial value, so it must be set before the handler can call the player.
  player.shared = &m_scorePosting.calls;
  client().sessionLinks().player = &player;
  LMLoginHandler& handler = LMLoginHandler::sharedInstance();
  handler.tosWereAccepted();

  // The new player's opening counts as the first of the day.
  handler.userWasSwitched();
  EXPECT_EQ((std::vector<std::string>{"clear", "facebook", "player"}), m_scorePosting.calls);
  EXPECT_FALSE(handler.isUserTOSAccepted());
  EXPECT_FALSE(handler.isFirstUiActivationToday());

  m_scorePosting.calls.clear();
  handler.tosWereAccepted();
  // Clears the stamp left by the switch; otherwise the last check could not show that signing out,
  // unlike switching, writes none.
  handler.setIsFirstUiActivationToday(true);
  handler.userWasSignedOut();
  EXPECT_EQ((std::vector<std::string>{"clear", "facebook", "player"}), m_scorePosting.calls);
  EXPECT_FALSE(handler.isUserTOSAccepted());
  EXPECT_TRUE(handler.isFirstUiActivationToday());
}

TEST_F(LMLoginHandlerTest, FetchedTermsPagesRecordTheAnswer) {
  lumentest::CachingFetchManager fetchManager;
  client().sessionLinks().fetchManager = &fetchManager;
  LMLoginHandler& handler = LMLoginHandler::sharedInstance();
  const std::string accepted = "https://lumen.test/lumen/tos.cuid?termsAccepted=true";

  // Neither of these counts: the first has status 2, and the second has status 1 but does not come
  // from the fetch manager. Only status 1 sent by the manager records the answer in the URL's
  // termsAccepted value.
  fetchManager.notify(accepted, 2);
  host::NotificationCenter::defaultCenter().post(accepted, nullptr, {{"url", accepted}, {"status", 1}});
  EXPECT_FALSE(handler.isUserTOSAccepted());
  fetchManager.notify(accepted, 1);
  EXPECT_TRUE(handler.isUserTOSAccepted());
  fetchManager.notify("https://lumen.test/lumen/tos.cuid?termsAccepted=false", 1);
  EXPECT_FALSE(handler.isUserTOSAccepted());
  // Lets the handler go while the local fetch manager it listens to still exists.
  LMLoginHandler::releaseSharedInstance();
}

}  // namespace
