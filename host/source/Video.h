#ifndef HOST_SOURCE_VIDEO_H
#define HOST_SOURCE_VIDEO_H

namespace host {
namespace video {

// Starts SDL's video, falling back to the offscreen driver when there is no display. Answers
// false, after logging why, when not even that starts.
bool start();
bool isStarted();
// Closes every window and SDL itself.
void stop();
// Whether SDL draws without a display: the offscreen or dummy driver runs, or would be chosen.
bool isOffscreen();
// SDL's screen saver follows the application's idle timer.
void applyIdleTimer(bool disabled);

}  // namespace video
}  // namespace host

#endif
