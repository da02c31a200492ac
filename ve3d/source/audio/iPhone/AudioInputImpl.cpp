/*
 * Has an input's audio configuration checked as the object is constructed.
 */
#include <audio/iPhone/AudioInputImpl.h>

namespace audio {

AudioInputImpl::AudioInputImpl(const AudioConfiguration& config) : m_config(config) {
  checkDeviceConfiguration(config, "AudioInput");
}

}  // namespace audio
