#ifndef HOST_TESTS_LOOPBACKSOUND_H
#define HOST_TESTS_LOOPBACKSOUND_H

// OpenAL's loopback device, for tests that hear what is played: nothing is rendered until a test
// asks, so what plays does not depend on time.

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace hosttest {

// A context on a loopback device that renders float stereo at rate.
inline ALCcontext* createLoopbackContext(ALCdevice* device, int rate) {
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               rate,
                               0};
  return alcCreateContext(device, attributes);
}

// Renders float stereo into memory only as far as a test asks.
class LoopbackSound {
 public:
  static const int RATE = 44100;

  LoopbackSound() : m_device(alcLoopbackOpenDeviceSOFT(nullptr)) {
    m_context = m_device ? createLoopbackContext(m_device, RATE) : nullptr;
  }
  LoopbackSound(const LoopbackSound&) = delete;
  LoopbackSound& operator=(const LoopbackSound&) = delete;
  ~LoopbackSound() {
    if (m_context) alcDestroyContext(m_context);
    if (m_device) alcCloseDevice(m_device);
  }
  ALCcontext* context() const { return m_context; }

  // Plays the next frames sample frames; the loudest of them.
  float render(int frames) {
    std::vector<float> samples(size_t(frames) * 2);
    alcRenderSamplesSOFT(m_device, samples.data(), frames);
    float loudest = 0;
    for (float s : samples) loudest = std::max(loudest, std::fabs(s));
    return loudest;
  }

 private:
  ALCdevice* m_device;
  ALCcontext* m_context;
};

}  // namespace hosttest

#endif
