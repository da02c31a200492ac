#include "LaunchedShell.h"

#include <host/Application.h>
#include <host/MoviePlayer.h>
#include <host/RunLoop.h>
#include <pf/common/VideoPlayer.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Notes the status bar's orientation at each call.
struct RecordingObserver : pf::VideoPlayerObserver {
  std::vector<host::InterfaceOrientation> statusBarAtEnd;
  void videoPlayEnded() override {
    statusBarAtEnd.push_back(host::Application::shared().statusBarOrientation());
  }
};

class PfVideoPlayerTest : public ::testing::Test {
 protected:
  shelltest::LaunchedShell shell{shelltest::testFolder()};
  pf::VideoPlayer player;
  RecordingObserver observer;
};

TEST_F(PfVideoPlayerTest, TheObserverIsToldOnceAfterTheStatusBarIsTurnedBack) {
  const std::pair<gr::Context::OrientationType, host::InterfaceOrientation> cases[] = {
      {gr::Context::ORIENTATION_270, host::INTERFACE_LANDSCAPE_LEFT},
      {gr::Context::ORIENTATION_90, host::INTERFACE_LANDSCAPE_RIGHT},
      {gr::Context::ORIENTATION_180, host::INTERFACE_PORTRAIT_UPSIDE_DOWN},
      {gr::Context::ORIENTATION_0, host::INTERFACE_PORTRAIT},
  };
  for (const auto& [orientation, statusBar] : cases) {
    shell.controller().context()->setOrientation(orientation);
    observer.statusBarAtEnd.clear();
    ASSERT_TRUE(player.playFullscreen("/movies/intro.m4v", &observer));
    host::MoviePlayer* movie = host::MoviePlayer::presented();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->contentPath(), "/movies/intro.m4v");
    EXPECT_EQ(movie->presentingView(), shell.view());
    EXPECT_EQ(movie->scalingMode(), host::MoviePlayer::SCALING_ASPECT_FIT);
    EXPECT_EQ(movie->controlStyle(), host::MoviePlayer::CONTROLS_NONE);
    // The movie plays with the status bar as the system leaves it.
    host::Application::shared().setStatusBarOrientation(
        statusBar == host::INTERFACE_PORTRAIT ? host::INTERFACE_LANDSCAPE_LEFT : host::INTERFACE_PORTRAIT);
    EXPECT_TRUE(observer.statusBarAtEnd.empty());

    host::RunLoop::main().runPending();  // both end notifications
    host::RunLoop::main().runPending();
    EXPECT_EQ(observer.statusBarAtEnd, std::vector<host::InterfaceOrientation>{statusBar}) << orientation;
    EXPECT_EQ(host::MoviePlayer::presented(), nullptr);
  }
}

TEST_F(PfVideoPlayerTest, PlaybackWithoutAnObserverEndsQuietly) {
  EXPECT_TRUE(player.playFullscreen("/nowhere.m4v", nullptr));
  EXPECT_NE(host::MoviePlayer::presented(), nullptr);
  host::RunLoop::main().runPending();
  EXPECT_EQ(host::MoviePlayer::presented(), nullptr);
}

// The game's interface owns the player and is its observer: when it goes, its playbacks end without
// telling it.
TEST_F(PfVideoPlayerTest, APlayerThatGoesEndsItsPlaybacksQuietly) {
  RecordingObserver second;
  {
    pf::VideoPlayer shortLived;
    shortLived.playFullscreen("/a.m4v", &observer);
    player.playFullscreen("/b.m4v", &second);
  }
  host::RunLoop::main().runPending();
  EXPECT_TRUE(observer.statusBarAtEnd.empty());
  EXPECT_EQ(second.statusBarAtEnd.size(), 1u);
}

}  // namespace
