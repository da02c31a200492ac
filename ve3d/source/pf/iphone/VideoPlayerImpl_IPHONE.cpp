#include <pf/common/VideoPlayer.h>

#include <audio/iPhone/OpenALDevice.h>
#include <framework/iphone/IphoneOSInterface.h>
#include <host/MoviePlayer.h>

#include "ApplicationDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

namespace {

const host::MoviePlayerNotification END_NOTIFICATIONS[] = {
    host::MoviePlayerNotification::PLAYBACK_DID_FINISH, host::MoviePlayerNotification::DID_EXIT_FULLSCREEN};

host::View* shellView() {
  framework::AppController* delegate = applicationDelegate();
  return delegate && delegate->getViewController() ? delegate->getViewController()->view() : nullptr;
}

}  // namespace

// Drives one playback and is owned by its player's implementation until it ends, whichever of the
// end notifications comes first. The movie's sound plays on an OpenAL device of its own.
class VideoPlayerDelegate : public host::MoviePlayerObserver {
 public:
  using EndHandler = std::function<void(VideoPlayerDelegate*)>;

  // ended is called (to release the delegate) when playback has ended, before the observer is told.
  VideoPlayerDelegate(VideoPlayerObserver* observer, EndHandler ended)
      : m_observer(observer), m_ended(std::move(ended)) {}

  void playMovieAtURL(const std::string& path) {
    m_soundDevice = audio::OpenALDevice::open();
    m_controller.reset(new host::MoviePlayer(path));
    m_controller->setSoundContext(m_soundDevice->context());
    m_controller->setScalingMode(host::MoviePlayer::SCALING_ASPECT_FIT);
    m_controller->setControlStyle(host::MoviePlayer::CONTROLS_NONE);
    for (host::MoviePlayerNotification notification : END_NOTIFICATIONS)
      m_controller->addObserver(this, notification);
    m_controller->present(shellView());
  }

  void moviePlayerNotification(host::MoviePlayer&, host::MoviePlayerNotification) override { playEnded(); }

 private:
  VideoPlayerObserver* m_observer;
  EndHandler m_ended;
  lang::Ptr<audio::OpenALDevice> m_soundDevice;
  std::unique_ptr<host::MoviePlayer> m_controller;

  void playEnded() {
    for (host::MoviePlayerNotification notification : END_NOTIFICATIONS)
      m_controller->removeObserver(this, notification);
    m_controller->dismiss();
    restoreStatusBar();
    m_controller.reset();
    VideoPlayerObserver* observer = m_observer;
    m_ended(this);  // deletes this
    if (observer) observer->videoPlayEnded();
  }

  static void restoreStatusBar() {
    framework::AppController* delegate = applicationDelegate();
    if (delegate && delegate->context())
      framework::setStatusBarOrientation(delegate->context()->orientation());
  }
};

// Owns the playbacks it started: a player that goes away ends them without telling their
// observers, which may be gone with it.
class VideoPlayerImpl : public lang::Object {
 public:
  void playFullscreen(const lang::String& path, VideoPlayerObserver* observer) {
    m_playbacks.push_back(std::make_unique<VideoPlayerDelegate>(
        observer, [this](VideoPlayerDelegate* ended) { forget(ended); }));
    m_playbacks.back()->playMovieAtURL(path.c_str());
  }

 private:
  std::vector<std::unique_ptr<VideoPlayerDelegate>> m_playbacks;

  void forget(VideoPlayerDelegate* playback) {
    for (auto i = m_playbacks.begin(); i != m_playbacks.end(); ++i) {
      if (i->get() != playback) continue;
      m_playbacks.erase(i);
      return;
    }
  }
};

VideoPlayer::VideoPlayer() : m_impl(new VideoPlayerImpl) {}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::playFullscreen(const lang::String& path, VideoPlayerObserver* observer) {
  m_impl->playFullscreen(path, observer);
  return true;
}

}  // namespace pf
