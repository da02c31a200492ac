#include <host/Log.h>
#include <host/Screenshot.h>

#include <png.h>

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
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr)) return true;
  log("cannot write the screenshot %s: %s", path.c_str(), image.message);
  return false;
}

}  // namespace host
