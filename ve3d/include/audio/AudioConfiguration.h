#ifndef AUDIO_AUDIOCONFIGURATION_H
#define AUDIO_AUDIOCONFIGURATION_H

#include <cstdint>

namespace audio {

// A sound format, passed by value through the whole audio subsystem.
struct AudioConfiguration {
  int32_t channels;          // interleaved channels per sample frame
  int32_t bitsPerSample;     // bits of one sample of one channel
  int32_t samplesPerSecond;  // sample frames per second
};

// Throws lang::Exception "Unsupported ... while creating <device>" unless the format has 1 or 2
// channels, 8 or 16 bits and one of the twelve rates from 8000 to 96000 Hz the devices support.
void checkDeviceConfiguration(const AudioConfiguration& config, const char* device);

}  // namespace audio

#endif
