/*
 * Follows a MoviePlayer from present to the end of playback, which comes on the next turn of the
 * main loop as two notifications in a fixed order. An observer records them and can act on the
 * player while being told, which covers players that lose observers or are destroyed in the middle
 * of a delivery, or before it began.
 */
#include <host/MoviePlayer.h>
#include <host/RunLoop.h>
#include <host/View.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using host::MoviePlayer;
using Notification = host::MoviePlayerNotification;

struct RecordingObserver : host::MoviePlayerObserver {
  std::vector<Notification> received;
  // Called after the notification is recorded and as the last step, because it may destroy the
  // player.
  std::function<void(MoviePlayer&)> onNotification;
  void moviePlayerNotification(MoviePlayer& player, Notification notification) override {
    received.push_back(notification);
    if (onNotification) onNotification(player);
  }
};

class MoviePlayerTest : public ::testing::Test {
 protected:
  host::View view{{0, 0, 320, 480}};
  std::unique_ptr<MoviePlayer> player{new MoviePlayer("/movies/intro.m4v")};
  RecordingObserver observer;

  MoviePlayerTest() {
    player->addObserver(&observer, Notification::PLAYBACK_DID_FINISH);
    player->addObserver(&observer, Notification::DID_EXIT_FULLSCREEN);
    // A second registration for the same notification; the first test expects it to be delivered
    // once all the same.
    player->addObserver(&observer, Notification::DID_EXIT_FULLSCREEN);
  }
};

TEST_F(MoviePlayerTest, PlaybackEndsOnTheNextTurnWithBothNotifications) {
  EXPECT_EQ(MoviePlayer::presented(), nullptr);
  player->present(&view);
  EXPECT_EQ(MoviePlayer::presented(), player.get());
  EXPECT_EQ(player->presentingView(), &view);
  EXPECT_TRUE(observer.received.empty());

  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.received, (std::vector<Notification>{Notification::PLAYBACK_DID_FINISH,
                                                          Notification::DID_EXIT_FULLSCREEN}));
  player->dismiss();
  EXPECT_EQ(MoviePlayer::presented(), nullptr);
  EXPECT_EQ(player->presentingView(), nullptr);
}

TEST_F(MoviePlayerTest, AnObserverMayUnregisterOrDestroyThePlayerWhileTold) {
  RecordingObserver second;
  player->addObserver(&second, Notification::PLAYBACK_DID_FINISH);
  observer.onNotification = [&](MoviePlayer& told) {
    // The player is used before the reset, which destroys it. Delivery has to end there: the
    // second observer hears nothing and the exit from fullscreen is never posted.
    told.removeObserver(&second, Notification::PLAYBACK_DID_FINISH);
    player.reset();
  };
  player->present(&view);
  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.received, std::vector<Notification>{Notification::PLAYBACK_DID_FINISH});
  EXPECT_TRUE(second.received.empty());
  EXPECT_EQ(MoviePlayer::presented(), nullptr);
}

TEST_F(MoviePlayerTest, APlayerDestroyedBeforeItsEndPostsNothing) {
  player->present(&view);
  // The end of playback is still due at this point, and the turn below must not reach the
  // destroyed player.
  player.reset();
  host::RunLoop::main().runPending();
  EXPECT_TRUE(observer.received.empty());
}

}  // namespace
