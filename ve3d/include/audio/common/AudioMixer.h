#ifndef AUDIO_COMMON_AUDIOMIXER_H
#define AUDIO_COMMON_AUDIOMIXER_H

#include <audio/AudioClip.h>
#include <audio/AudioConfiguration.h>
#include <audio/common/AudioClipInstance.h>
#include <lang/Array.h>
#include <lang/Mutex.h>
#include <lang/Object.h>

#include <atomic>

namespace audio {

// Sums every playing instance into one buffer of output samples in integer fixed point, on eight
// tracks with a volume and a limit each. No rate or width conversion: clips are taken to have
// the output's rate and bits.
//
// The game thread plays, stops and queries; the output's refill thread mixes. Plays go to a queue
// that the mix moves into the playing list under the mutex; only the mix changes the playing list,
// so it walks that list without the lock. Fields both threads touch unlocked are atomic.
class AudioMixer : public lang::Object {
 public:
  enum { TRACK_COUNT = 8 };

  AudioMixer();
  ~AudioMixer() override;

  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Queues a play and returns its id (0, 1, 2, ... per mixer), or -1 when the mixer is stopped or
  // the track already holds its limit of plays that have not ended.
  int playClip(AudioClip* clip, float volume, bool loop, int track);
  // Marks every play of this clip ended.
  void stopClip(AudioClip* clip);
  void stopClips();
  // Unclamped; an unknown id changes nothing.
  void setClipVolume(int id, float volume);
  bool isClipPlaying(int id);
  bool isClipPlaying(AudioClip* clip);
  // Plays on the track that have not ended, queued ones included.
  int getPlayingClipCount(int track);

  // Tracks outside 0..7 throw lang::Exception "Track {0} out of bounds! Range [0-{1}]".
  float getTrackVolume(int track) const;
  // Clamped to [0, 1].
  void setTrackVolume(float volume, int track);
  // -1 for no limit, 0 to refuse every play.
  void setClipCountLimit(int track, int limit);

  // A stopped mixer refuses new plays; the plays it holds keep their positions.
  void start();
  void stop();

  // First step of every mix: queued plays join the playing list and ended ones leave it.
  void flushQueueAndRemoveEndedClips();
  // bytes of signed 16-bit samples; a mono clip is spread over both channels of a stereo output.
  void mixUnlimited16(const AudioConfiguration& config, void* out, int bytes);
  // bytes of unsigned 8-bit samples; clip bytes are added one to one.
  void mixUnlimited8(const AudioConfiguration& config, void* out, int bytes);

 private:
  lang::Mutex m_mutex;
  std::atomic<float> m_trackVolume[TRACK_COUNT];
  int m_clipCountLimit[TRACK_COUNT];
  lang::Array<char> m_fetchBuffer;
  lang::Array<int> m_mixBuffer;
  lang::Array<AudioClipInstance> m_playingClips;
  lang::Array<AudioClipInstance> m_queuedClips;
  int m_nextClipId;
  bool m_started;

  static void checkTrack(int track);
  // Calls visit on every instance of the playing list, then of the queue, under the mutex, until
  // it answers true; answers whether it did.
  template <class Visitor>
  bool visitInstances(Visitor visit);
  // Sizes the buffers, clears samples accumulator entries and flushes the queue.
  void prepareMix(int bytes, int samples);
  // The instance's volume times its track's, in fixed point with fractionBits fraction bits.
  int fixedGain(const AudioClipInstance& instance, int fractionBits) const;
};

}  // namespace audio

#endif
