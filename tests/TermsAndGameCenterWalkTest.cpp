// A new player's walk through the terms of service and a sign-in to Game Center from the client's
// screens, by clicks: the game in a window on an X server of the test's own, the client against
// its local test service. The terms: the welcome of the first opening asks for them, the answer
// decides whether the run's report reaches the service, and the client, started again from its
// files as the next run starts it, keeps both the answer and a report still waiting, which reaches
// the service started again on its address. Game Center:
// a player who dismissed the game's sign-in at its start signs in from the Game Center page's row,
// which a failing sign-in answers with why.

#include "ClientWalk.h"

#include <LMAnalyticData.h>
#include <LMAsyncPostManager.h>
#include <LMGlobalNavController.h>
#include <LMLoginHandler.h>
#include <LMModalPopupController.h>
#include <LMScreens.h>
#include <LumenSession.h>

#include <host/GameKit.h>
#include <host/Paths.h>

#include <fstream>
#include <sstream>

namespace {

using gametest::ClientWalk;

const char* const ANALYTICS = "/lumen/analytics";
const int64_t MINUTE_MICROS = 60 * 1000000LL;

// The phone's screens, opened from the title's FRIENDS.
class PhoneWalk : public ClientWalk {
 protected:
  LMSkinnedView* homeBar() override {
    auto* nav = dynamic_cast<LMGlobalNavController*>(GameLumen::client().screens().rootViewController());
    return nav ? nav->_landscapeNavBarView() : nullptr;
  }
  std::string picture(const std::string& step) const { return name() + "-" + step; }
};

class TermsWalk : public PhoneWalk {
 protected:
  // The first opening of the day: FRIENDS shows the welcome, which asks a new player for the terms.
  void openWelcome() {
    GameLumen::client();  // as the game has it by the time the player clicks
    const host::Point friends{0.875f, 0.37f};
    mouse(SDL_MOUSEBUTTONDOWN, friends);
    mouse(SDL_MOUSEBUTTONUP, friends);
    ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive(); }));
    ASSERT_TRUE(waitForStillRow("Accept the terms")) << shownRows();
  }
  // Answers the terms from the page that asks for them: the answer's page shows, as the service
  // answered its address.
  void answer(bool accept) {
    const size_t from = requestCount();
    const std::string said = accept ? "You accepted the terms" : "You declined the terms";
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow(accept ? "Accept the terms" : "Decline the terms"));
    ASSERT_NO_FATAL_FAILURE(
        waitForRequest("/lumen/terms.cuid", accept ? "termsAccepted=true" : "termsAccepted=false", from));
    ASSERT_TRUE(runUntil([&] {
      const LMUIDescription* page = pageOf(shownRow("Play with friends"));
      return page && page->titleForGroup(0) == host::Value(said) && stillScreen();
    })) << shownRows();
    // The answer is seen: the page's rows are drawn.
    EXPECT_GT(shownTextHeight(*shownRow("Play with friends")), 4.0f);
    savePicture(picture(accept ? "accepted" : "declined"));
    EXPECT_EQ(GameLumen::client().loginHandler().isUserTOSAccepted(), accept);
  }
  // The screens closed with Escape, a page back at a time: the game runs again.
  void close() {
    for (int page = 0; page < 5 && session().isLumenUIActive(); ++page) {
      ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
      pressKey(SDLK_ESCAPE);
      runUntil([this] { return !session().isLumenUIActive() || !stillScreen(); });
    }
    ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive() && m_controller.isUpdating(); }));
  }
  // A minute of the run passes (the clock moves on at once): the client makes the run's report.
  void aMinutePasses() {
    m_clock.hold();
    m_clock.advance(MINUTE_MICROS);
    m_clock.release();
    ASSERT_TRUE(runUntil([this] { return session().analyticsHaveBeenPosted(); }));
  }
  // The reports the post queue holds.
  size_t reportsQueued() {
    const auto* queue = dynamic_cast<const LMAsyncPostManager*>(session().postManager());
    if (!queue) return 0;
    const std::vector<LMServerDataPtr>& posts = queue->_serverDataArray();
    return size_t(std::count_if(posts.begin(), posts.end(), [](const LMServerDataPtr& post) {
      return dynamic_cast<const LMAnalyticData*>(post.get()) != nullptr;
    }));
  }
  size_t reportsReceived() {
    size_t received = 0;
    for (const nlohmann::json& request : m_service.requests()) received += request["path"] == ANALYTICS;
    return received;
  }
  // The queue's file, as the next run reads it, holds a report.
  bool reportKept() {
    std::ifstream in(host::Paths::documentsDirectory() + "/PostManager");
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("analytics") != std::string::npos;
  }
  // The service started again on its address, as the next run of scripts/run starts it: a new one,
  // which has not heard the player's answer.
  void restartTheService() {
    const int port = m_service.port();
    m_service.stop();
    ASSERT_NO_FATAL_FAILURE(m_service.start(folder, m_credentials, "", port));
    ASSERT_EQ(m_service.port(), port) << "the port was taken meanwhile";
  }
  // The client started again from its files, as the next run of the game starts it.
  void restartTheClient() {
    const LMClientSettings settings = GameLumen::clientSettings();
    GameLumen::end();
    GameLumen::init(settings.appId().c_str(), settings.secretKey().c_str());
    ASSERT_FALSE(GameLumen::isUIShowing());  // the client starts again
    ASSERT_FALSE(session().analyticsHaveBeenPosted());
  }
  // Home, the terms page, then the question it asks.
  void openTermsFromHome() {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(openFromHome("Terms of service"));
    ASSERT_TRUE(waitForStillRow("Accept the terms")) << shownRows();
  }
};

// Declined at the first opening, the terms keep the run's report on the device, also in the next
// run, until the player accepts them from the home page: then it reaches the service, which in the
// next run is a new one on the same address.
TEST_F(TermsWalk, ADeclinedReportWaitsAcrossARestartUntilTheTermsAreAccepted) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(openWelcome());
  savePicture(picture("welcome"));
  ASSERT_NO_FATAL_FAILURE(answer(false));
  ASSERT_NO_FATAL_FAILURE(close());
  ASSERT_NO_FATAL_FAILURE(aMinutePasses());
  EXPECT_EQ(reportsQueued(), 1u);
  ASSERT_TRUE(runUntil([this] { return reportKept(); })) << "the report is not kept for the next run";
  EXPECT_EQ(reportsReceived(), 0u);

  ASSERT_NO_FATAL_FAILURE(restartTheService());
  ASSERT_NO_FATAL_FAILURE(restartTheClient());
  EXPECT_FALSE(GameLumen::client().loginHandler().isUserTOSAccepted());
  EXPECT_EQ(reportsQueued(), 1u) << "the report of the run before";
  ASSERT_NO_FATAL_FAILURE(openTermsFromHome());
  EXPECT_TRUE(shownRow("You have not answered yet")) << shownRows();
  savePicture(picture("terms"));
  const size_t from = requestCount();
  ASSERT_NO_FATAL_FAILURE(answer(true));
  nlohmann::json report;
  ASSERT_NO_FATAL_FAILURE(report = waitForRequest(ANALYTICS, "", from));
  EXPECT_EQ(report["method"], "POST");
  EXPECT_TRUE(runUntil([this] { return reportsQueued() == 0; }));
}

// Accepted at the first opening, the terms let the run's report reach the service, and the next
// run's too, without asking again.
TEST_F(TermsWalk, AcceptedTermsLetEveryRunsReportReachTheService) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(openWelcome());
  ASSERT_NO_FATAL_FAILURE(answer(true));
  ASSERT_NO_FATAL_FAILURE(close());
  ASSERT_NO_FATAL_FAILURE(aMinutePasses());
  ASSERT_NO_FATAL_FAILURE(waitForRequest(ANALYTICS));
  EXPECT_TRUE(runUntil([this] { return reportsQueued() == 0; }));

  ASSERT_NO_FATAL_FAILURE(restartTheClient());
  EXPECT_TRUE(GameLumen::client().loginHandler().isUserTOSAccepted());
  const size_t from = requestCount();
  ASSERT_NO_FATAL_FAILURE(aMinutePasses());
  ASSERT_NO_FATAL_FAILURE(waitForRequest(ANALYTICS, "", from));
  EXPECT_EQ(reportsReceived(), 2u);
}

// The game service's player who dismissed its sign-in at the game's start
// (--game-center-signed-out), with the client's Game Center support on, as the UI toolkit's
// demonstration has it.
class GameCenterSignInWalk : public PhoneWalk {
 protected:
  void configure(host::Options& options) override {
    PhoneWalk::configure(options);
    options.gameCenterSignedOut = true;
    GameLumen::setGameCenterSupport(true);
  }
  // The Game Center page, offering the sign-in to a player signed out.
  void openGameCenter() {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(openFromHome("Game Center"));
    ASSERT_TRUE(waitForStillRow("Sign in to Game Center")) << shownRows();
    EXPECT_FALSE(host::GameKit::shared().isAuthenticated());
    EXPECT_EQ(shownRow("Game Center leaderboards"), nullptr);
  }
};

// The row signs the player in: the client drops its cached pages and fetches them again, now for
// the signed-in player, and the page, shown anew in its place, offers the leaderboards and
// achievements instead of the sign-in.
TEST_F(GameCenterSignInWalk, ThePlayerSignsInFromTheRow) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(openGameCenter());
  savePicture(picture("signed-out"));
  const LMUIDescription* before = pageOf(shownRow("Sign in to Game Center"));
  const size_t from = requestCount();
  ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in to Game Center"));
  ASSERT_TRUE(runUntil([] { return host::GameKit::shared().isAuthenticated(); }));
  nlohmann::json page;
  ASSERT_NO_FATAL_FAILURE(page = waitForRequest("/lumen/gamecenter.cuid", "", from));
  EXPECT_EQ(page["headers"].value("x-lumen-gcid", ""), host::GameKit::shared().playerID()) << page.dump();
  nlohmann::json prefetched;
  ASSERT_NO_FATAL_FAILURE(prefetched = waitForRequest("/lumen/profile.cuid", "", from));
  EXPECT_TRUE(prefetched["headers"].contains("x-lumen-gcid")) << prefetched.dump();
  ASSERT_TRUE(waitForNewRow("Game Center achievements", before)) << shownRows();
  EXPECT_EQ(shownRow("Sign in to Game Center"), nullptr);
  for (const char* row : {"Game Center leaderboards", "Game Center achievements"}) {
    ASSERT_TRUE(shownRow(row)) << row;
    EXPECT_GT(shownTextHeight(*shownRow(row)), 4.0f) << row << " is not seen";
  }
  savePicture(picture("signed-in"));
}

// A sign-in that fails tells the player why, in the theme's popup over the page; the row lets go
// and still offers the sign-in.
class GameCenterSignInFailsWalk : public GameCenterSignInWalk {
 protected:
  void configure(host::Options& options) override {
    GameCenterSignInWalk::configure(options);
    options.gameCenterError = host::GameKit::COMMUNICATIONS_FAILURE;
  }
};

TEST_F(GameCenterSignInFailsWalk, AFailedSignInSaysWhy) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(openGameCenter());
  const char* const why = "The server could not be reached.";
  ASSERT_NO_FATAL_FAILURE(
      tapAndExpectLetGo("Sign in to Game Center", [this, why] { return shownWith("body", why) != nullptr; }));
  LMSkinnedView* popup = shownWith("body", why);
  ASSERT_TRUE(popup);
  EXPECT_EQ(host::Value::lookup(popup->uiElement(), "title"), host::Value("Game Center"));
  ASSERT_NO_FATAL_FAILURE(expectPopupWhole(*popup));
  savePicture(picture("failed"));
  EXPECT_FALSE(host::GameKit::shared().isAuthenticated());
  EXPECT_TRUE(shownRow("Sign in to Game Center"));
}

}  // namespace
