#ifndef PF_COMMON_VIDEOPLAYER_H
#define PF_COMMON_VIDEOPLAYER_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class VideoPlayerImpl;

// Told when a full-screen movie has ended.
class VideoPlayerObserver {
 public:
  virtual void videoPlayEnded() = 0;

 protected:
  // Observers are never deleted through this interface.
  ~VideoPlayerObserver() = default;
};

// Plays movie files full screen over the application's view. It neither pauses frames nor
// touches audio: its user does both around a playback.
class VideoPlayer : public lang::Object {
 public:
  VideoPlayer();
  ~VideoPlayer() override;

  // Starts playing the movie file at path (UTF-8); observer (not owned, may be null) is told once
  // when playback has ended, after the status bar is turned back to the rendering context's
  // orientation. Always answers true: a file that cannot be played ends its playback on the
  // main run loop's next turn, with a log line naming it and the reason. Destroying the player
  // ends its playbacks without telling their observers.
  bool playFullscreen(const lang::String& path, VideoPlayerObserver* observer);

 private:
  lang::Ptr<VideoPlayerImpl> m_impl;
};

}  // namespace pf

#endif
