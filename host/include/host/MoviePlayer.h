#ifndef HOST_MOVIEPLAYER_H
#define HOST_MOVIEPLAYER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {

class MoviePlayer;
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

// A full-screen movie player. This stand-in has no video decoder: presented, it shows nothing and
// its playback ends on the main run loop's next turn, which posts PLAYBACK_DID_FINISH and then
// DID_EXIT_FULLSCREEN, each to the observers registered for it at that moment.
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

  // Shows the player over view (not owned) and starts playback.
  void present(View* view);
  void dismiss();
  View* presentingView() const { return m_presentingView; }

 private:
  std::string m_contentPath;
  ScalingMode m_scalingMode = SCALING_ASPECT_FIT;
  ControlStyle m_controlStyle = CONTROLS_FULLSCREEN;
  View* m_presentingView = nullptr;
  std::map<MoviePlayerNotification, std::vector<MoviePlayerObserver*>> m_observers;
  // Expires with the player: tells code that called out to an observer whether the player is gone.
  std::shared_ptr<char> m_lifeToken;

  void endPlayback();
  // Answers false when an observer destroyed the player.
  bool post(MoviePlayerNotification notification);
};

}  // namespace host

#endif
