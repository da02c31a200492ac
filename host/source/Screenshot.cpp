/*
 * Turns a bottom-first portrait frame into an upright picture and writes pictures as PNG files.
 * The turn walks the output pixels and looks up the source pixel for each, so the output has no
 * gaps.
 */
#include <host/Log.h>
#include <host/Screenshot.h>
#include <img/PngWriter.h>

#include <cstring>

namespace host {

Picture turnedFrame(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation) {
  Picture picture;
  picture.width = isLandscape(orientation) ? height : width;
  picture.height = isLandscape(orientation) ? width : height;
  picture.pixels.resize(size_t(picture.width) * picture.height * 4);
  uint8_t* out = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x, out += 4) {
      // Sampling at pixel centres keeps an axis that the turn reverses in range: with width 320, 1
      // - 0.5/320 gives column 319, where a corner would give 320.
      const Point window{(x + 0.5f) / picture.width, (y + 0.5f) / picture.height};
      const Point portrait = portraitFromWindow(window, orientation);
      const int column = int(portrait.x * width);
      const int rowFromBottom = height - 1 - int(portrait.y * height);
      memcpy(out, pixels + (size_t(rowFromBottom) * width + column) * 4, 4);
    }
  }
  return picture;
}

bool writePng(const std::string& path, const Picture& picture) {
  img::RgbaPicture rgba;
  rgba.width = picture.width;
  rgba.height = picture.height;
  // Borrowed, not copied: picture must stay unchanged until the file is written.
  rgba.pixels = picture.pixels.data();
  rgba.rowBytes = size_t(picture.width) * 4;
  std::string reason;
  if (img::writePngFile(path, rgba, &reason)) return true;
  log("cannot write the screenshot %s: %s", path.c_str(), reason.c_str());
  return false;
}

}  // namespace host
