// The game service's views in the UI window: the toolkit's stand-in screens, presented modally and
// closed by their "Done".
#include "ControllerTestSupport.h"

#include <host/GameKit.h>
#include <host/ui/GameCenterViewControllers.h>

namespace {

using host::GameKit;
using host::ui::AchievementViewController;
using host::ui::LeaderboardViewController;
using host::ui::View;

// Drives the shared GameKit object and then looks for the resulting screen in the test window.
// Each presentation goes through present(), whose callback counts in finished, while shownScreen()
// digs the controller out of the view tree. GameKit outlives a test, so it is reset on both sides
// of each one.
class GameKitViewsTest : public uitest::ControllerTest {
 protected:
  int finished = 0;

  void SetUp() override { GameKit::shared().reset(); }
  void TearDown() override {
    // Goes before the base class's teardown, while the fixture that the callback's captured this
    // points to is still whole.
    GameKit::shared().reset();
    ControllerTest::TearDown();
  }
  void present(GameKit::View view) {
    GameKit::shared().presentView(view, [this] { ++finished; });
  }
  // The controller of the screen presented over everything, if it is a T.
  template <class T>
  T* shownScreen() {
    // The last subview of the window lies in front; its first subview is taken as the screen's
    // view, whose next responder is the controller. A controller of another type gives null, like
    // an empty window.
    if (window.subviews().empty() || window.subviews().back()->subviews().empty()) return nullptr;
    return dynamic_cast<T*>(window.subviews().back()->subviews().front()->nextResponder());
  }
};

TEST_F(GameKitViewsTest, LeaderboardSlidesInAndDoneClosesIt) {
  present(GameKit::View::LEADERBOARD);
  LeaderboardViewController* leaderboard = shownScreen<LeaderboardViewController>();
  ASSERT_NE(leaderboard, nullptr);
  EXPECT_EQ(leaderboard->category(), "") << "no category is chosen for the player";
  settle(300);
  uitest::expectRect(inWindow(*leaderboard->view()), {0, 20, 320, 460});

  const View& done = *leaderboard->view()->subviews().front();
  // A null view converts to window coordinates, which tap() takes.
  tap(done.convertPoint({done.bounds().width / 2, done.bounds().height / 2}, nullptr));
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::NONE);
  EXPECT_EQ(finished, 0) << "the game hears of it on a later turn";
  turn();
  EXPECT_EQ(finished, 1);
  EXPECT_NE(shownScreen<LeaderboardViewController>(), nullptr) << "still sliding out";
  settle(300);
  EXPECT_EQ(shownScreen<LeaderboardViewController>(), nullptr);
  EXPECT_TRUE(window.subviews().empty());
  EXPECT_EQ(finished, 1);
}

TEST_F(GameKitViewsTest, ANewViewReplacesTheShownOneAndAClosingOneFinishesNothingMore) {
  present(GameKit::View::LEADERBOARD);
  present(GameKit::View::ACHIEVEMENTS);
  AchievementViewController* achievements = shownScreen<AchievementViewController>();
  ASSERT_NE(achievements, nullptr);
  EXPECT_EQ(window.subviews().size(), 1u) << "the leaderboard went at once";

  GameKit::shared().finishPresentedView();
  present(GameKit::View::LEADERBOARD);
  // The raw pointer is still good here because no turn has run since the close began.
  achievements->done();  // still sliding out
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::LEADERBOARD);
  settle(300);
  // Three presentations but one call: the late done() adds none.
  EXPECT_EQ(finished, 1);
  EXPECT_NE(shownScreen<LeaderboardViewController>(), nullptr);
}

}  // namespace
