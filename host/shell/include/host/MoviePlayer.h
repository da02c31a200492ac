#ifndef HOST_MOVIEPLAYER_H
#define HOST_MOVIEPLAYER_H

#include <host/LifeToken.h>
#include <host/MovieDecoder.h>
#include <host/RunLoop.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <AL/alc.h>

namespace host {

class MoviePlayer;
class MovieSoundOutput;
class MovieStream;
class View;

enum class MoviePlayerNotification {
  PLAYBACK_DID_FINISH,
  DID_EXIT_FULLSCREEN,
};

// Registered with a movie player for one of its notifications; main thread only. An observer may
// destroy the player from inside the call.
class MoviePlayerObserver {
 public:
  virtual ~MoviePlayerObserver() = default;
  virtual void moviePlayerNotification(MoviePlayer& player, MoviePlayerNotification notification) = 0;
};

// A full-screen movie player on FFmpeg's libraries (see MovieDecoder). Presented, it decodes the
// movie on a thread of its own and, on the main run loop, shows its pictures over the whole
// window (fitted whole, black around them) and plays its sound on an OpenAL source of its own.
// The pictures follow the sound's clock; without sound, the wall clock (Clock::now()); with the
// fixed frame step (Options::fixedFrameStep), every shown frame advances the movie by that step,
// so a session replays the same pictures on the same frames. When the movie has ended, or at
// once when it cannot be played (a log line names the file and the reason), playback ends: it
// posts PLAYBACK_DID_FINISH and then DID_EXIT_FULLSCREEN, each to the observers registered for it
// at that moment. What it does not do: controls, seeking, subtitles, and the scaling modes other
// than aspect fit (the player draws every movie fitted whole).
class MoviePlayer {
 public:
  enum ScalingMode { SCALING_NONE = 0, SCALING_ASPECT_FIT = 1, SCALING_ASPECT_FILL = 2, SCALING_FILL = 3 };
  enum ControlStyle { CONTROLS_NONE = 0, CONTROLS_EMBEDDED = 1, CONTROLS_FULLSCREEN = 2 };

  explicit MoviePlayer(std::string contentPath);
  // A playback not yet ended posts nothing more.
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  // The player presented now, if any.
  static MoviePlayer* presented();

  const std::string& contentPath() const { return m_contentPath; }
  ScalingMode scalingMode() const { return m_scalingMode; }
  void setScalingMode(ScalingMode mode) { m_scalingMode = mode; }
  ControlStyle controlStyle() const { return m_controlStyle; }
  void setControlStyle(ControlStyle style) { m_controlStyle = style; }

  // observer is not owned; registering twice for one notification calls it once.
  void addObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification);
  void removeObserver(MoviePlayerObserver* observer, MoviePlayerNotification notification);

  // Where the sound goes (not owned; must outlive the playback): null, the default, plays the
  // movie silent. Set before present.
  void setSoundContext(ALCcontext* context) { m_soundContext = context; }

  // Shows the player over view (not owned) and starts playback.
  void present(View* view);
  void dismiss();
  View* presentingView() const { return m_presentingView; }
  bool isPlaying() const { return m_stream != nullptr; }

  // The movie's clock at the last frame shown: how far it has played.
  int64_t currentPlaybackTimeMicros() const { return m_time; }
  // The picture shown now; empty before the first.
  const MoviePicture& shownPicture() const { return m_picture; }

 private:
  std::string m_contentPath;
  ScalingMode m_scalingMode = SCALING_ASPECT_FIT;
  ControlStyle m_controlStyle = CONTROLS_FULLSCREEN;
  View* m_presentingView = nullptr;
  std::map<MoviePlayerNotification, std::vector<MoviePlayerObserver*>> m_observers;
  // Expires with the player: tells code that called out to an observer whether the player is gone.
  LifeToken m_lifeToken;
  ALCcontext* m_soundContext = nullptr;
  std::unique_ptr<MovieStream> m_stream;
  std::unique_ptr<MovieSoundOutput> m_sound;
  MoviePicture m_picture;
  bool m_pictureChanged = false;
  int64_t m_pictureInterval = 0;  // between the last two pictures shown
  int64_t m_time = 0;             // the movie's clock at the last frame
  int64_t m_clockAnchor = 0;      // Clock::now() at the movie's time 0, while it runs free
  int64_t m_frames = 0;           // shown so far (for the fixed frame step)
  bool m_clockRuns = false;       // the movie has started
  RunLoop::TimerId m_timer = 0;

  void start();
  // One frame: the clock moves on, the sound is fed, the picture due is shown; the end is noticed.
  void showFrame();
  int64_t advanceClock();
  bool hasEnded() const;
  void scheduleNextFrame();
  void stopPlayback();
  void fail(const std::string& reason);
  void endPlayback();
  // Answers false when an observer destroyed the player.
  bool post(MoviePlayerNotification notification);
};

}  // namespace host

#endif
