/*
 * Tracks one playback of a clip: its cursor, volume, track and whether it has ended. The mixer
 * pulls bytes through fetchData, which wraps looping clips and marks the playback ended once
 * nothing more comes.
 */
#include <audio/common/AudioClipInstance.h>

namespace audio {

AudioClipInstance::AudioClipInstance() : m_volume(0.0f), m_id(-1), m_track(0), m_loop(false), m_ended(true) {}

AudioClipInstance::AudioClipInstance(AudioClip* clip, float volume, int id, int track, bool loop)
    : m_clip(clip),
      m_cursor(new AudioClipCursor),
      m_volume(volume),
      m_id(id),
      m_track(track),
      m_loop(loop),
      m_ended(false) {}

// Written out because the atomic end flag cannot be copied by default. The copy takes m_cursor as
// it is and does not start a new one at 0.
AudioClipInstance::AudioClipInstance(const AudioClipInstance& other)
    : m_clip(other.m_clip),
      m_cursor(other.m_cursor),
      m_volume(other.volume()),
      m_id(other.m_id),
      m_track(other.m_track),
      m_loop(other.m_loop),
      m_ended(other.isEnded()) {}

AudioClipInstance& AudioClipInstance::operator=(const AudioClipInstance& other) {
  m_clip = other.m_clip;
  m_cursor = other.m_cursor;
  setVolume(other.volume());
  m_id = other.m_id;
  m_track = other.m_track;
  m_loop = other.m_loop;
  m_ended.store(other.isEnded(), std::memory_order_relaxed);
  return *this;
}

int AudioClipInstance::fetchData(void* buffer, int bytes) {
  char* out = static_cast<char*>(buffer);
  int got = 0;
  for (;;) {
    const bool fromStart = m_cursor->position() == 0;
    const int n = m_clip->getData(out + got, bytes - got, m_cursor);
    got += n;
    // A looping clip that has nothing even at its beginning would wrap for ever: it ends too.
    if (n == 0 && (!m_loop || fromStart)) {
      setEnded();
      return got;
    }
    if (n == 0) m_cursor->setPosition(0);
    // A non-looping clip returns short here and ends on the next call, which reads 0 bytes. A
    // 100-byte loop at 60, asked for 100, gets 40, reads 0, rewinds and gets 60.
    if (!m_loop || got >= bytes) return got;
  }
}

}  // namespace audio
