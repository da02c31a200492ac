#ifndef AUDIO_AUDIOOUTPUT_H
#define AUDIO_AUDIOOUTPUT_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio {

class AudioClip;
class AudioOutputImpl;

// The engine's sound device: a software mixer of eight tracks feeding the platform's output while
// started. Every operation is for the game thread. The clip operations are the mixer's: ids count
// from 0 per output, -1 means nothing was played, and tracks outside 0..7 throw lang::Exception
// "Track {0} out of bounds! Range [0-{1}]".
class AudioOutput : public lang::Object {
 public:
  // Throws lang::Exception "Unsupported count of channels|bits per sample|samples per second
  // while creating AudioOutput" unless the format has 1 or 2 channels, 8 or 16 bits and a rate the
  // device supports. Does not start.
  explicit AudioOutput(const AudioConfiguration& config);
  ~AudioOutput() override;

  // Always true, also when already started.
  bool startOutput();
  // The sound already queued is lost; plays keep their positions for the next start.
  void stopOutput();
  bool isStarted() const;

  // -1 before the first start when never set.
  float getMasterVolume() const;
  void setMasterVolume(float volume);
  float getTrackVolume(int track) const;
  // Clamped to [0, 1].
  void setTrackVolume(float volume, int track);
  // Most plays a track may hold at once; -1 for no limit.
  void setClipCountLimit(int track, int limit);
  void setClipVolume(int id, float volume);

  // -1 when the output is not started or the track is at its limit.
  int playClip(AudioClip* clip, float volume, bool loop, int track);
  void stopClip(AudioClip* clip);
  void stopClips();
  bool isClipPlaying(int id);
  bool isClipPlaying(AudioClip* clip);

 private:
  lang::Ptr<AudioOutputImpl> m_impl;
};

}  // namespace audio

#endif
