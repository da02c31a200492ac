#ifndef HOST_TESTS_MOVIETESTSUPPORT_H
#define HOST_TESTS_MOVIETESTSUPPORT_H

// The movie tests' clips (made by the build with tools/make_movie.py: red, green, blue and white
// in turn over a 440 Hz tone), damaged copies of them, the colour of a picture, and a sound device
// that plays only when told.

#include <host/MovieDecoder.h>

#ifndef AL_ALEXT_PROTOTYPES
#define AL_ALEXT_PROTOTYPES
#endif
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace movietest {

inline std::string clip(const std::string& name) {
  return std::string(VE_MOVIE_CLIPS_DIR) + "/" + name;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The colours of the clips, in order, and what a picture is closest to.
enum Colour { RED, GREEN, BLUE, WHITE, OTHER };

inline Colour colourOf(const uint8_t* rgb) {
  const auto near = [&](int r, int g, int b) {
    return std::abs(rgb[0] - r) < 40 && std::abs(rgb[1] - g) < 40 && std::abs(rgb[2] - b) < 40;
  };
  if (near(255, 255, 255)) return WHITE;
  if (near(255, 0, 0)) return RED;
  if (near(0, 255, 0)) return GREEN;
  if (near(0, 0, 255)) return BLUE;
  return OTHER;
}

// The colour in the middle of a picture.
inline Colour colourOf(const host::MoviePicture& picture) {
  if (picture.rgba.empty()) return OTHER;
  const size_t middle = (size_t(picture.height / 2) * picture.width + picture.width / 2) * 4;
  return colourOf(&picture.rgba[middle]);
}

// The colour the clips show at timeMicros, whose colours last eachMicros.
inline Colour colourAt(int64_t timeMicros, int64_t eachMicros) {
  return Colour(timeMicros / eachMicros);
}

// Renders float stereo into memory only as far as a test asks.
class LoopbackSound {
 public:
  static const int RATE = 44100;

  LoopbackSound() : m_device(alcLoopbackOpenDeviceSOFT(nullptr)) {
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 RATE,
                                 0};
    m_context = m_device ? alcCreateContext(m_device, attributes) : nullptr;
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

}  // namespace movietest

#endif
