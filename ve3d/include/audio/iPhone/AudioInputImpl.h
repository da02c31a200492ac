#ifndef AUDIO_IPHONE_AUDIOINPUTIMPL_H
#define AUDIO_IPHONE_AUDIOINPUTIMPL_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>

namespace audio {

// The capture back end: it opens no device and keeps no samples, only the checked format.
class AudioInputImpl : public lang::Object {
 public:
  explicit AudioInputImpl(const AudioConfiguration& config);

  const AudioConfiguration& configuration() const { return m_config; }

 private:
  AudioConfiguration m_config;
};

}  // namespace audio

#endif
