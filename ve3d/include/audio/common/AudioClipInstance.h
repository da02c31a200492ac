#ifndef AUDIO_COMMON_AUDIOCLIPINSTANCE_H
#define AUDIO_COMMON_AUDIOCLIPINSTANCE_H

#include <audio/AudioClip.h>
#include <audio/common/AudioClipCursor.h>
#include <lang/Ptr.h>

#include <atomic>

namespace audio {

// One play of a clip, a value record kept in the mixer's lists. The game thread sets the volume
// and the ended flag while the refill thread mixes without a lock, so those two are atomic.
class AudioClipInstance {
 public:
  // Only a fill value for the mixer's lists.
  AudioClipInstance();
  // A play from the clip's beginning, with a new cursor.
  AudioClipInstance(AudioClip* clip, float volume, int id, int track, bool loop);
  AudioClipInstance(const AudioClipInstance& other);
  AudioClipInstance& operator=(const AudioClipInstance& other);

  // The next bytes of this play; returns how many were written. A looping play fills the whole
  // request, starting again at the clip's beginning as often as needed; a play that is not looping
  // makes one read and is marked ended by the first fetch that finds nothing left.
  int fetchData(void* buffer, int bytes);

  AudioClip* clip() const { return m_clip; }
  int id() const { return m_id; }
  int track() const { return m_track; }
  float volume() const { return m_volume.load(std::memory_order_relaxed); }
  void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }
  bool isEnded() const { return m_ended.load(std::memory_order_relaxed); }
  void setEnded() { m_ended.store(true, std::memory_order_relaxed); }

 private:
  lang::Ptr<AudioClip> m_clip;
  lang::Ptr<AudioClipCursor> m_cursor;
  std::atomic<float> m_volume;
  int m_id;
  int m_track;
  bool m_loop;
  std::atomic<bool> m_ended;
};

}  // namespace audio

#endif
