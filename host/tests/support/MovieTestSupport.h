#ifndef HOST_TESTS_MOVIETESTSUPPORT_H
#define HOST_TESTS_MOVIETESTSUPPORT_H

// The movie tests' clips (made by the build with tools/make_movie.py: red, green, blue and white
// in turn over a 440 Hz tone), damaged copies of them, and the colour of a picture.

#include "IoTestSupport.h"

#include <host/MovieDecoder.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace movietest {

inline std::string clip(const std::string& name) {
  return std::string(VE_MOVIE_CLIPS_DIR) + "/" + name;
}

using iotest::readFile;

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

}  // namespace movietest

#endif
