/*
 * The public face of sound output, which forwards every call. Starting, stopping and the master
 * volume go to the platform object, while clips, tracks and their limits go to the mixer that
 * object holds.
 */
#include <audio/AudioOutput.h>

#include <audio/iPhone/AudioOutputImpl.h>

namespace audio {

AudioOutput::AudioOutput(const AudioConfiguration& config) : m_impl(new AudioOutputImpl(config)) {}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::startOutput() {
  return m_impl->startOutput();
}

void AudioOutput::stopOutput() {
  m_impl->stopOutput();
}

bool AudioOutput::isStarted() const {
  return m_impl->isStarted();
}

float AudioOutput::getMasterVolume() const {
  return m_impl->getMasterVolume();
}

void AudioOutput::setMasterVolume(float volume) {
  m_impl->setMasterVolume(volume);
}

float AudioOutput::getTrackVolume(int track) const {
  return m_impl->mixer().getTrackVolume(track);
}

void AudioOutput::setTrackVolume(float volume, int track) {
  // The mixer holds the volume within 0 to 1 and throws for a track out of range.
  m_impl->mixer().setTrackVolume(volume, track);
}

void AudioOutput::setClipCountLimit(int track, int limit) {
  m_impl->mixer().setClipCountLimit(track, limit);
}

void AudioOutput::setClipVolume(int id, float volume) {
  m_impl->mixer().setClipVolume(id, volume);
}

int AudioOutput::playClip(AudioClip* clip, float volume, bool loop, int track) {
  // Answers the id that setClipVolume and isClipPlaying take, or -1 when the mixer is not started
  // or the track is at its limit.
  return m_impl->mixer().playClip(clip, volume, loop, track);
}

void AudioOutput::stopClip(AudioClip* clip) {
  m_impl->mixer().stopClip(clip);
}

void AudioOutput::stopClips() {
  m_impl->mixer().stopClips();
}

bool AudioOutput::isClipPlaying(int id) {
  return m_impl->mixer().isClipPlaying(id);
}

bool AudioOutput::isClipPlaying(AudioClip* clip) {
  // True while at least one instance of the clip, playing or still queued, has not ended.
  return m_impl->mixer().isClipPlaying(clip);
}

}  // namespace audio
