#include "HostTestSupport.h"
#include "LoopbackSound.h"
#include "MovieTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/MoviePlayer.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/Window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using host::MoviePlayer;
using Notification = host::MoviePlayerNotification;
using namespace movietest;
using hosttest::LoopbackSound;

const int64_t EACH_COLOUR = 250000;  // of the short clips; the minute-long one has 15 s each
const int64_t FRAME = host::Options::FIXED_FRAME_MICROS;

struct RecordingObserver : host::MoviePlayerObserver {
  std::vector<Notification> received;
  std::function<void(MoviePlayer&)> onNotification;
  void moviePlayerNotification(MoviePlayer& player, Notification notification) override {
    received.push_back(notification);
    if (onNotification) onNotification(player);
  }
};

const std::vector<Notification> BOTH_ENDS = {Notification::PLAYBACK_DID_FINISH,
                                             Notification::DID_EXIT_FULLSCREEN};

class MoviePlayerTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000};
  host::ScopedClock installed{clock};
  host::View view{{0, 0, 320, 480}};
  std::unique_ptr<MoviePlayer> player;
  RecordingObserver observer;

  void SetUp() override { useFixedFrameStep(false); }
  void TearDown() override {
    player.reset();
    host::RunLoop::main().runPending();
  }

  static void useFixedFrameStep(bool fixed) {
    host::Options options;
    options.headless = true;
    options.fixedFrameStep = fixed;
    host::Application::shared().applyOptions(options);
  }

  void play(const std::string& path, ALCcontext* sound = nullptr) {
    player.reset(new MoviePlayer(path));
    player->setSoundContext(sound);
    player->addObserver(&observer, Notification::PLAYBACK_DID_FINISH);
    player->addObserver(&observer, Notification::DID_EXIT_FULLSCREEN);
    player->addObserver(&observer, Notification::DID_EXIT_FULLSCREEN);
    player->present(&view);
  }

  // One frame of the wall clock.
  void runFrame() {
    clock.advance(FRAME);
    host::RunLoop::main().runPending();
  }

  // Runs frames until condition holds; false after a generous bound of real time.
  bool runFramesUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      runFrame();
      std::this_thread::yield();
    }
    return true;
  }
};

TEST_F(MoviePlayerTest, AFileThatCannotBePlayedEndsOnTheNextTurnWithALogLine) {
  ::testing::internal::CaptureStderr();
  play("/movies/intro.m4v");
  EXPECT_EQ(MoviePlayer::presented(), player.get());
  EXPECT_EQ(player->presentingView(), &view);
  EXPECT_TRUE(observer.received.empty());
  host::RunLoop::main().runPending();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "host: movie /movies/intro.m4v: cannot open: No such file or directory\n");
  EXPECT_EQ(observer.received, BOTH_ENDS);
  player->dismiss();
  EXPECT_EQ(MoviePlayer::presented(), nullptr);
  EXPECT_EQ(player->presentingView(), nullptr);
}

// Corrupt data found while playing ends playback at once.
TEST_F(MoviePlayerTest, ACorruptStreamEndsPlaybackWhenFound) {
  std::string bytes = readFile(clip("colours.mp4"));
  for (size_t i = bytes.find("mdat") + 2000; i < bytes.size() - 2000; ++i) bytes[i] = char(i * 7919 >> 3);
  const std::string path = hosttest::testFolder() + "/corrupt.mp4";
  writeFile(path, bytes);
  useFixedFrameStep(true);
  ::testing::internal::CaptureStderr();
  play(path);
  for (int frame = 0; frame < 100 && observer.received.empty(); ++frame) host::RunLoop::main().runPending();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(observer.received, BOTH_ENDS);
  EXPECT_EQ(log.rfind("host: movie " + path + ": corrupt ", 0), 0u) << log;
  EXPECT_FALSE(player->isPlaying());
}

// With the fixed frame step every frame moves the movie on by the step: the same pictures on the
// same frames, every run, and the end on the frame its length gives, whether or not the sound device
// has played the movie's sound meanwhile (here it plays none).
TEST_F(MoviePlayerTest, TheFixedFrameStepShowsEachPictureOnItsFrame) {
  useFixedFrameStep(true);
  LoopbackSound sound;
  ASSERT_NE(sound.context(), nullptr);
  for (ALCcontext* soundContext : {static_cast<ALCcontext*>(nullptr), sound.context()}) {
    SCOPED_TRACE(soundContext ? "with sound" : "silent");
    observer.received.clear();
    play(clip("colours.mp4"), soundContext);
    int frame = 0;
    for (; observer.received.empty() && frame < 200; ++frame) {
      host::RunLoop::main().runPending();
      EXPECT_EQ(colourOf(player->shownPicture()), std::min(colourAt(frame * FRAME, EACH_COLOUR), WHITE))
          << frame;
    }
    // Frame 60 comes at 1.0002 s: the last picture, at 0.95 s, has had its time. The decoded sound
    // runs on to the end of the encoder's last block, a frame or two past the clip's second.
    EXPECT_GE(frame, 61);
    EXPECT_LE(frame, soundContext ? 63 : 61);
    EXPECT_EQ(observer.received, BOTH_ENDS);
    player.reset();
  }
}

// Without sound the wall clock times the pictures; the end comes once, after the clip's length.
TEST_F(MoviePlayerTest, WithoutSoundTheWallClockEndsPlaybackAfterTheClipsLength) {
  const int64_t start = clock.nowMicros();
  play(clip("silent.avi"));
  ASSERT_TRUE(runFramesUntil([&] { return !observer.received.empty(); }));
  EXPECT_GE(clock.nowMicros() - start, 1000000);
  EXPECT_EQ(colourOf(player->shownPicture()), WHITE);
  EXPECT_EQ(observer.received, BOTH_ENDS);
  for (int i = 0; i < 10; ++i) runFrame();
  EXPECT_EQ(observer.received, BOTH_ENDS);
}

// The sound reaches OpenAL, and the pictures follow it, not the wall clock: rendering no sound,
// the picture stays; rendering a colour's worth moves it on.
TEST_F(MoviePlayerTest, SoundPlaysOnOpenALAndTimesThePictures) {
  LoopbackSound sound;
  ASSERT_NE(sound.context(), nullptr);
  play(clip("colours.mp4"), sound.context());
  float loudest = 0;
  const auto playUntil = [&](const std::function<bool()>& condition) {
    return runFramesUntil([&] {
      loudest = std::max(loudest, sound.render(LoopbackSound::RATE / 100));
      return condition();
    });
  };
  for (const Colour colour : {RED, GREEN, BLUE, WHITE}) {
    SCOPED_TRACE(colour);
    ASSERT_TRUE(playUntil([&] { return colourOf(player->shownPicture()) == colour; }));
    for (int i = 0; i < 30; ++i) runFrame();  // half a second of the wall clock
    EXPECT_EQ(colourOf(player->shownPicture()), colour);
  }
  ASSERT_TRUE(playUntil([&] { return !observer.received.empty(); }));
  EXPECT_EQ(observer.received, BOTH_ENDS);
  EXPECT_GT(loudest, 0.3f);  // the tone, at half of full scale
}

// A minute-long clip (a colour every 15 s, 10 pictures a second) played on the sound's clock,
// 20 ms of sound at a time: the picture shown is always the one due, to the end. (The test plays
// faster than real time: where the decoder falls behind, the sound runs dry and the clock waits.)
TEST_F(MoviePlayerTest, PicturesKeepToTheSoundOverAMinute) {
  LoopbackSound sound;
  ASSERT_NE(sound.context(), nullptr);
  play(clip("minute.mp4"), sound.context());
  const int64_t pictureMicros = 100000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (observer.received.empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << player->currentPlaybackTimeMicros();
    sound.render(LoopbackSound::RATE / 50);
    runFrame();
    // The pictures due may still be decoding; a little sound plays on meanwhile, so that the
    // decoder, which may wait for room for its sound, goes on.
    ASSERT_TRUE(runFramesUntil([&] {
      sound.render(LoopbackSound::RATE / 1000);
      const host::MoviePicture& shown = player->shownPicture();
      const int64_t due = shown.rgba.empty() ? 0 : shown.timeMicros;
      return !observer.received.empty() || due + pictureMicros > player->currentPlaybackTimeMicros();
    }));
    const host::MoviePicture& shown = player->shownPicture();
    if (!observer.received.empty() || shown.rgba.empty()) continue;
    ASSERT_LE(shown.timeMicros, player->currentPlaybackTimeMicros());
    ASSERT_EQ(colourOf(shown), colourAt(shown.timeMicros, 15000000)) << shown.timeMicros;
  }
  EXPECT_GE(player->currentPlaybackTimeMicros(), 60000000);
  EXPECT_EQ(player->shownPicture().timeMicros, 59900000);
  EXPECT_EQ(observer.received, BOTH_ENDS);
}

TEST_F(MoviePlayerTest, AnObserverMayUnregisterOrDestroyThePlayerWhileTold) {
  RecordingObserver second;
  play("/movies/intro.m4v");
  player->addObserver(&second, Notification::PLAYBACK_DID_FINISH);
  observer.onNotification = [&](MoviePlayer& told) {
    told.removeObserver(&second, Notification::PLAYBACK_DID_FINISH);
    player.reset();
  };
  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.received, std::vector<Notification>{Notification::PLAYBACK_DID_FINISH});
  EXPECT_TRUE(second.received.empty());
  EXPECT_EQ(MoviePlayer::presented(), nullptr);
}

TEST_F(MoviePlayerTest, APlayerDestroyedWhilePlayingStopsAndPostsNothing) {
  LoopbackSound sound;
  play(clip("colours.mp4"), sound.context());
  runFrame();
  player.reset();
  for (int i = 0; i < 100; ++i) runFrame();
  EXPECT_TRUE(observer.received.empty());
}

// In the window: the picture fitted whole over everything, black around it; a presented frame.
TEST_F(MoviePlayerTest, PicturesFillTheWindowFittedWhole) {
  useFixedFrameStep(true);  // a 320 by 480 point screen at 2 pixels a point
  host::Window window(view.frame());
  window.addSubview(&view);
  play(clip("colours.mp4"));
  host::RunLoop::main().runPending();
  EXPECT_EQ(window.presentedFrames(), 1);
  int width = 0, height = 0;
  const std::vector<uint8_t> shown = window.shownPixels(width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 960);
  // A 64 by 48 picture becomes 640 by 480, rows 240 to 719 (bottom row first).
  const auto at = [&](int x, int y) { return colourOf(&shown[(size_t(y) * width + x) * 4]); };
  EXPECT_EQ(at(320, 480), RED);
  EXPECT_EQ(at(2, 245), RED);
  EXPECT_EQ(at(637, 714), RED);
  EXPECT_EQ(at(320, 230), OTHER);
  EXPECT_EQ(shown[(size_t(230) * width + 320) * 4], 0);  // black
  EXPECT_EQ(shown[(size_t(730) * width + 320) * 4], 0);
  player.reset();
}

}  // namespace
