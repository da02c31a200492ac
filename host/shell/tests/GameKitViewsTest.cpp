// The game service's views in the UI window: the toolkit's stand-in screens, presented modally and
// closed by their "Done".
#include "ControllerTestSupport.h"

#include "HostTestSupport.h"

#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

#include <cairo.h>

#include <cstdlib>
#include <fstream>

namespace {

using host::GameKit;
using host::ui::AchievementViewController;
using host::ui::LeaderboardViewController;
using host::ui::View;

// Works on the shared service, which outlives each test, so it is reset on both sides. The counter
// records how many completions ran across all presentations of one test.
class GameKitViewsTest : public uitest::ControllerTest {
 protected:
  int finished = 0;

  void SetUp() override { GameKit::shared().reset(); }
  // The completions given to the service capture this fixture, so the service is reset before the
  // base class tears down.
  void TearDown() override {
    GameKit::shared().reset();
    ControllerTest::TearDown();
  }
  void present(GameKit::View view) {
    GameKit::shared().presentView(view, [this] { ++finished; });
  }
  // The controller of the screen presented over everything, if it is a T.
  template <class T>
  T* shownScreen() {
    // The topmost subview of the window holds the screen's view as its first child, and that
    // view's next responder is its controller. An empty window, an empty holder or a controller of
    // another type gives null.
    if (window.subviews().empty() || window.subviews().back()->subviews().empty()) return nullptr;
    return dynamic_cast<T*>(window.subviews().back()->subviews().front()->nextResponder());
  }
};

TEST_F(GameKitViewsTest, LeaderboardSlidesInAndDoneClosesIt) {
  present(GameKit::View::LEADERBOARD);
  LeaderboardViewController* leaderboard = shownScreen<LeaderboardViewController>();
  ASSERT_NE(leaderboard, nullptr);
  EXPECT_EQ(leaderboard->category(), "") << "no category is chosen for the player";
  // The slide has to end before the frame is measured: below the top 20 of a 480 high window, 460
  // remain.
  settle(300);
  uitest::expectRect(inWindow(*leaderboard->view()), {0, 20, 320, 460});

  // The button is the screen's first subview; its midpoint is converted out of its own coordinates
  // for the tap.
  const View& done = *leaderboard->view()->subviews().front();
  tap(done.convertPoint({done.bounds().width / 2, done.bounds().height / 2}, nullptr));
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::NONE);
  EXPECT_EQ(finished, 0) << "the game hears of it on a later turn";
  turn();
  EXPECT_EQ(finished, 1);
  EXPECT_NE(shownScreen<LeaderboardViewController>(), nullptr) << "still sliding out";
  settle(300);
  EXPECT_EQ(shownScreen<LeaderboardViewController>(), nullptr);
  EXPECT_TRUE(window.subviews().empty());
  // The end of the slide must not run the completion a second time.
  EXPECT_EQ(finished, 1);
}

TEST_F(GameKitViewsTest, ANewViewReplacesTheShownOneAndAClosingOneFinishesNothingMore) {
  present(GameKit::View::LEADERBOARD);
  present(GameKit::View::ACHIEVEMENTS);
  AchievementViewController* achievements = shownScreen<AchievementViewController>();
  ASSERT_NE(achievements, nullptr);
  EXPECT_EQ(window.subviews().size(), 1u) << "the leaderboard went at once";

  // Finishing starts the slide out, and the next view is presented before any turn runs, so the
  // old controller is still there to receive a late done. That call must not close the new
  // leaderboard. Of three presentations only the finished one counts: the replaced leaderboard and
  // the late done add nothing.
  GameKit::shared().finishPresentedView();
  present(GameKit::View::LEADERBOARD);
  achievements->done();  // still sliding out
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::LEADERBOARD);
  settle(300);
  EXPECT_EQ(finished, 1);
  EXPECT_NE(shownScreen<LeaderboardViewController>(), nullptr);
}

}  // namespace

namespace {

// The screens list what the service's file holds; each looks as its golden picture (written anew
// with VE_UPDATE_GOLDEN=1 in the environment; look at it before committing it).
class GameKitScreensTest : public GameKitViewsTest {
 protected:
  void SetUp() override {
    GameKitViewsTest::SetUp();
    host::Paths::setUserDataDirectory(hosttest::testFolder());
    // The file is in place before the sign-in, so the service finds it. G:1 is the local player:
    // third on "meadow", absent from "total", with one achievement complete, one partial and one
    // without an entry.
    std::ofstream(hosttest::testFolder() + "/" + GameKit::FILE_NAME) << R"({
      "categories": [["meadow", "Meadow"], ["total", "Total score"]],
      "descriptions": [
        {"identifier": "gem", "title": "Gem Breaker", "achievedDescription": "Break a gem"},
        {"identifier": "win3", "title": "Three Wins", "achievedDescription": "Win three levels"},
        {"identifier": "all", "title": "Full House", "achievedDescription": "Win with every pebble left"}],
      "players": {"G:2": "Robin", "G:3": "Sasha", "G:4": "Kim"},
      "scores": {"meadow": {"G:2": 41000, "G:1": 38500, "G:3": 52000, "G:4": 12000},
                 "total": {"G:3": 99000}},
      "achievements": {"G:1": {"gem": 100, "win3": 66.7}}})";
    GameKit::shared().authenticate([](const auto&) {});
    turn();
  }

  // Compares the settled window with the stored picture, byte by byte. The shot is written on
  // every run, so a failure leaves something to look at.
  void expectGolden(const std::string& name) {
    settle(400);
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(window, picture, 1);
    const std::string golden = std::string(VE_GOLDEN_DIR) + "/" + name;
    const std::string shot = hosttest::testFolder() + "/" + name;
    cairo_surface_write_to_png(picture.surface(), shot.c_str());
    // The golden is replaced before it is read back, so an updating run compares the picture with
    // itself.
    if (getenv("VE_UPDATE_GOLDEN")) cairo_surface_write_to_png(picture.surface(), golden.c_str());
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << golden;
    // The loop below indexes both pictures by the size of the new one, so the sizes have to agree
    // first.
    ASSERT_EQ(cairo_image_surface_get_width(expected), picture.width());
    ASSERT_EQ(cairo_image_surface_get_height(expected), picture.height());
    cairo_surface_flush(expected);
    const uint8_t* want = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    int differing = 0;
    // Each pixel has 4 bytes, and a byte counts as differing when it is off by more than 24. The
    // limit is in bytes, not pixels: 320 * 480 / 200 allows fewer than 768. Each picture is walked
    // by its own stride, as their rows may be padded differently.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width() * 4; ++x)
        if (std::abs(int(want[y * stride + x]) - int(picture.data()[y * picture.stride() + x])) > 24)
          ++differing;
    cairo_surface_destroy(expected);
    EXPECT_LT(differing, picture.width() * picture.height() / 200) << shot << " differs from " << golden;
  }
};

// With no category chosen, "meadow" ranks 52000, 41000, 38500 and 12000, with the player's own
// score third.
TEST_F(GameKitScreensTest, LeaderboardsRankTheScoresAndMarkThePlayersOwn) {
  present(GameKit::View::LEADERBOARD);
  expectGolden("game_service_leaderboards.png");
}

// A screen that a caller presents itself, filled as the views are, for a chosen category.
TEST_F(GameKitScreensTest, AChosenCategoryShowsItsBoardAlone) {
  const host::ui::Ref<LeaderboardViewController> leaderboard = host::ui::make<LeaderboardViewController>();
  // The category is set before the screen is filled, so that the fill can go by it; "total" holds
  // a single score, from another player.
  leaderboard->setCategory("total");
  GameKit::shared().fillScreen(*leaderboard);
  const host::ui::Ref<host::ui::ViewController> root = host::ui::make<host::ui::ViewController>();
  root->presentModalViewController(leaderboard, true);
  expectGolden("game_service_chosen_leaderboard.png");
  // Dismissed without animation, so no slide is left running when the local controllers go out of
  // scope.
  root->dismissModalViewControllerAnimated(false);
}

// Covers the three cases in the file: "gem" at 100, "win3" at 66.7 and "all" with no progress
// stored.
TEST_F(GameKitScreensTest, AchievementsShowWhatIsEarnedAndHowFarTheRestAre) {
  present(GameKit::View::ACHIEVEMENTS);
  expectGolden("game_service_achievements.png");
}

}  // namespace
