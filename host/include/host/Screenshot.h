#ifndef HOST_SCREENSHOT_H
#define HOST_SCREENSHOT_H

#include <host/Geometry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// An RGBA picture, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A view's frame (width by height RGBA pixels, bottom row first, portrait) as the window shows it,
// turned for orientation.
Picture turnedFrame(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation);

// Writes the picture as a PNG file, whole or not at all (see img::writePngFile: a failure leaves
// what was at path as it was); answers false, after logging why, when that fails.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace host

#endif
