/*
 * Encodes a picture of four 8-bit channels per pixel as a PNG and writes it through an
 * io::AtomicFile, which is committed only after encoding succeeds. writePngFile checks the
 * picture, opens the file and runs encode, during which libpng passes its output to writeToSink
 * and its errors to sinkError. Both record the failure in the PngSink on writePngFile's stack,
 * from which the caller's reason is taken.
 */
#include <img/PngWriter.h>
#include <io/AtomicFile.h>

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace img {

namespace {

// libpng's I/O and error pointer: what its callbacks leave for our side once setjmp returns.
struct PngSink {
  FILE* file;
  int writeError;  // errno of the write that failed, 0 before
  char libraryError[256];
};

void writeToSink(png_structp png, png_bytep data, size_t length) {
  PngSink* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // Cleared first because fwrite may fail without setting errno, and an older value would then be
  // reported as the cause.
  errno = 0;
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->writeError = errno != 0 ? errno : EIO;
    // Does not return: it calls sinkError, which jumps to the setjmp in encode.
    png_error(png, "write failed");
  }
}

// Nothing to do here, since commit flushes the stdio buffer.
void flushSink(png_structp) {}

void sinkError(png_structp png, const char* message) {
  PngSink* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->libraryError, sizeof sink->libraryError, "%s", message);
  png_longjmp(png, 1);
}

void sinkWarning(png_structp, const char*) {}

// libpng's errors land here; this frame holds nothing that needs destroying when libpng jumps
// over its own frames back to it, and nothing is thrown.
bool encode(png_structp png, png_infop info, const RgbaPicture& picture, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

bool failure(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return false;
}

}  // namespace

bool writePngFile(const std::string& path, const RgbaPicture& picture, std::string* reason) {
  // Rows may be padded but not short: a width of 3 needs rowBytes of at least 12.
  if (picture.width <= 0 || picture.height <= 0 || !picture.pixels ||
      picture.rowBytes < size_t(picture.width) * 4)
    return failure(reason, "no picture to write");
  std::vector<png_bytep> rows(size_t(picture.height));
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(picture.pixels + y * picture.rowBytes);

  io::AtomicFile file;
  PngSink sink = {file.open(path), 0, ""};
  if (!sink.file) return failure(reason, std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, sinkError, sinkWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool encoded = false;
  if (info) {
    png_set_write_fn(png, &sink, writeToSink, flushSink);
    encoded = encode(png, info, picture, rows.data());
  }
  // Also reached when either structure could not be created; libpng accepts the null pointers.
  png_destroy_write_struct(&png, &info);
  if (!encoded) {
    file.discard();
    // The system's error comes first, as libraryError would only say "write failed".
    if (sink.writeError != 0) return failure(reason, std::strerror(sink.writeError));
    return failure(reason, sink.libraryError[0] ? sink.libraryError : "libpng could not start writing");
  }
  if (!file.commit()) return failure(reason, std::strerror(errno));
  return true;
}

}  // namespace img
