/*
 * Checks an audio format before a device is created with it. The first property that does not fit
 * is reported by an exception naming it and the device: channels first, then bits per sample, then
 * the rate.
 */
#include <audio/AudioConfiguration.h>

#include <lang/Exception.h>

#include <algorithm>
#include <iterator>

namespace audio {

namespace {

const int32_t SUPPORTED_RATES[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                   32000, 44100, 48000, 64000, 88200, 96000};

[[noreturn]] void throwUnsupported(const char* what, const char* device) {
  lang::throwError(
      lang::Exception(lang::Format(lang::String("Unsupported ") + what + " while creating " + device)));
}

}  // namespace

// Returns silently for a usable format: mono or stereo, 8 or 16 bits, and a rate equal to an entry
// of SUPPORTED_RATES, so 44000 is refused although 44100 passes.
void checkDeviceConfiguration(const AudioConfiguration& config, const char* device) {
  if (config.channels != 1 && config.channels != 2) throwUnsupported("count of channels", device);
  if (config.bitsPerSample != 8 && config.bitsPerSample != 16) throwUnsupported("bits per sample", device);
  if (std::find(std::begin(SUPPORTED_RATES), std::end(SUPPORTED_RATES), config.samplesPerSecond) ==
      std::end(SUPPORTED_RATES))
    throwUnsupported("samples per second", device);
}

}  // namespace audio
