#include <pf/common/VideoPlayer.h>

#include <framework/iphone/IphoneOSInterface.h>
#include <host/MoviePlayer.h>

#include "ApplicationDelegate.h"

#include <memory>
#include <string>

namespace pf {

namespace {

const host::MoviePlayerNotification END_NOTIFICATIONS[] = {
    host::MoviePlayerNotification::PLAYBACK_DID_FINISH, host::MoviePlayerNotification::DID_EXIT_FULLSCREEN};

host::View* shellView() {
  framework::AppController* delegate = applicationDelegate();
  return delegate && delegate->getViewController() ? delegate->getViewController()->view() : nullptr;
}

}  // namespace

// Drives one playback and owns itself until it ends, whichever of the end notifications comes
// first.
class VideoPlayerDelegate : public host::MoviePlayerObserver {
 public:
  static void playMovieAtURL(const std::string& path, VideoPlayerObserver* observer) {
    std::unique_ptr<VideoPlayerDelegate> delegate(new VideoPlayerDelegate(observer));
    delegate->play(path);
    delegate.release();  // its own until playback ends
  }

  void moviePlayerNotification(host::MoviePlayer&, host::MoviePlayerNotification) override { playEnded(); }

 private:
  VideoPlayerObserver* m_observer;
  std::unique_ptr<host::MoviePlayer> m_controller;

  explicit VideoPlayerDelegate(VideoPlayerObserver* observer) : m_observer(observer) {}

  void play(const std::string& path) {
    m_controller.reset(new host::MoviePlayer(path));
    m_controller->setScalingMode(host::MoviePlayer::SCALING_ASPECT_FIT);
    m_controller->setControlStyle(host::MoviePlayer::CONTROLS_NONE);
    for (host::MoviePlayerNotification notification : END_NOTIFICATIONS)
      m_controller->addObserver(this, notification);
    m_controller->present(shellView());
  }

  void playEnded() {
    const std::unique_ptr<VideoPlayerDelegate> self(this);
    for (host::MoviePlayerNotification notification : END_NOTIFICATIONS)
      m_controller->removeObserver(this, notification);
    m_controller->dismiss();
    restoreStatusBar();
    m_controller.reset();
    if (m_observer) m_observer->videoPlayEnded();
  }

  static void restoreStatusBar() {
    framework::AppController* delegate = applicationDelegate();
    if (delegate && delegate->context())
      framework::setStatusBarOrientation(delegate->context()->orientation());
  }
};

class VideoPlayerImpl : public lang::Object {
 public:
  void playFullscreen(const lang::String& path, VideoPlayerObserver* observer) {
    VideoPlayerDelegate::playMovieAtURL(path.c_str(), observer);
  }
};

VideoPlayer::VideoPlayer() : m_impl(new VideoPlayerImpl) {}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::playFullscreen(const lang::String& path, VideoPlayerObserver* observer) {
  m_impl->playFullscreen(path, observer);
  return true;
}

}  // namespace pf
