#ifndef IMG_PNGWRITER_H
#define IMG_PNGWRITER_H

#include <cstddef>
#include <string>

namespace img {

// Pixels to write: width by height pixels of red, green, blue and alpha bytes, rows top down,
// rowBytes apart.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  const unsigned char* pixels = nullptr;
  size_t rowBytes = 0;
};

// Writes the picture as an 8-bit RGBA PNG file at path, whole or not at all: through our own
// libpng write callbacks into an io::AtomicFile, so that a failure leaves whatever was at path as
// it was (libpng's own file writer removes the path when writing fails, even a link to a device).
// Answers false, with why in reason (the system's error text, or libpng's message), when it failed.
// The one PNG writer of the shell's screenshots and image2png; plain C++, no engine types.
bool writePngFile(const std::string& path, const RgbaPicture& picture, std::string* reason);

}  // namespace img

#endif
