/*
 * Wraps the platform's input object; starting only answers true, and stopping does nothing.
 */
#include <audio/AudioInput.h>

#include <audio/iPhone/AudioInputImpl.h>

namespace audio {

AudioInput::AudioInput(const AudioConfiguration& config) : m_impl(new AudioInputImpl(config)) {}

AudioInput::~AudioInput() = default;

bool AudioInput::startInput() {
  return true;
}

void AudioInput::stopInput() {}

}  // namespace audio
