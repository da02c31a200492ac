#ifndef AUDIO_AUDIOINPUT_H
#define AUDIO_AUDIOINPUT_H

#include <audio/AudioConfiguration.h>
#include <lang/Object.h>
#include <lang/Ptr.h>

namespace audio {

class AudioInputImpl;

// The sound-capture service. This platform captures nothing: the format is checked and kept, and
// the input may be started and stopped any number of times.
class AudioInput : public lang::Object {
 public:
  // Throws lang::Exception "Unsupported count of channels|bits per sample|samples per second
  // while creating AudioInput" for a format the output could not play either.
  explicit AudioInput(const AudioConfiguration& config);
  ~AudioInput() override;

  // Always true.
  bool startInput();
  void stopInput();

 private:
  lang::Ptr<AudioInputImpl> m_impl;
};

}  // namespace audio

#endif
