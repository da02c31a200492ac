// image2png: reads an image (BMP, TGA, PNG, PVR or NTX, told by its name's ending) through the
// engine's image reader and writes the surface of one mip level as an RGBA PNG, so that what the
// reader decodes can be looked at.
//
//   image2png <image> <output.png> [mip level]

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <img/PngWriter.h>
#include <io/FileFormat.h>
#include <io/FileInputStream.h>
#include <lang/Ptr.h>
#include <lang/Throwable.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // red, green, blue, alpha per pixel, rows packed
};

Surface readLevel(const char* path, int wantedLevel) {
  io::FileInputStream in(path);
  lang::Ptr<img::ImageReader> reader = new img::ImageReader(&in, io::guessFileFormat(path));
  std::printf("%s: %dx%d %s, %d mip level(s)\n", path, reader->surfaceWidth(), reader->surfaceHeight(),
              reader->format().toString(), reader->mipLevels());
  if (wantedLevel < 0 || wantedLevel >= reader->mipLevels()) {
    std::fprintf(stderr, "image2png: %s has no mip level %d\n", path, wantedLevel);
    std::exit(2);
  }
  // Levels come one after the other; the ones before the wanted level are read and dropped.
  Surface surface;
  const gr::SurfaceFormat rgba = gr::SurfaceFormat::A8B8G8R8;
  for (int level = 0; level <= wantedLevel; ++level) {
    surface.width = reader->surfaceWidth();
    surface.height = reader->surfaceHeight();
    surface.rgba.assign(rgba.getMemoryUsage(surface.width, surface.height), 0);
    reader->readSurface(surface.rgba.data(), rgba.getMemoryUsage(surface.width, 1), surface.width,
                        surface.height, rgba, nullptr, gr::SurfaceFormat::UNKNOWN);
  }
  return surface;
}

bool writePng(const char* path, const Surface& surface) {
  img::RgbaPicture picture;
  picture.width = surface.width;
  picture.height = surface.height;
  picture.pixels = surface.rgba.data();
  picture.rowBytes = size_t(surface.width) * 4;
  std::string reason;
  if (img::writePngFile(path, picture, &reason)) return true;
  std::fprintf(stderr, "image2png: cannot write %s: %s\n", path, reason.c_str());
  return false;
}

// A mip level: the whole argument a decimal number that fits an int (the level check follows).
bool parseLevel(const char* text, int* level) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *level = int(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: image2png <image> <output.png> [mip level]\n");
    return 2;
  }
  int level = 0;
  if (argc == 4 && !parseLevel(argv[3], &level)) {
    std::fprintf(stderr, "image2png: bad mip level \"%s\"\n", argv[3]);
    return 2;
  }
  try {
    Surface surface = readLevel(argv[1], level);
    return writePng(argv[2], surface) ? 0 : 1;
  } catch (const lang::Throwable& e) {
    std::fprintf(stderr, "image2png: %s\n", e.getMessage().format().c_str());
    return 1;
  }
}
