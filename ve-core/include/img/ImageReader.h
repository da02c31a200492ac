#ifndef IMG_IMAGEREADER_H
#define IMG_IMAGEREADER_H

#include <gr/SurfaceFormat.h>
#include <io/ByteArrayInputStream.h>
#include <io/FileFormat.h>
#include <io/InputStream.h>
#include <lang/Array.h>
#include <lang/Huffman16.h>
#include <lang/Object.h>

#include <cstdint>

struct png_struct_def;
struct png_info_def;

namespace img {

// Reads an image file (BMP, TGA, PNG, NTX or PVR) from a stream and delivers its surfaces, mip
// level 0 first, converted into the caller's format. The header is read on construction; BMP, TGA
// and NTX rows are then read from the stream, PNG and PVR surfaces are decoded into memory up front.
// Every failure is an exception (io::IOException, or lang::Exception for an unknown PVR format).
class ImageReader : public lang::Object {
 public:
  // One decoded surface: rows packed without padding in the reader's format().
  struct Surface {
    lang::Array<unsigned char> data;
    int width = 0;
    int height = 0;
  };

  // The most pixels a surface may have (4096x4096, 64 MB at 32 bits per pixel): more than any
  // screen or texture of the game, and a bound on what a small file can make the reader hold.
  static constexpr int64_t MAX_SURFACE_PIXELS = int64_t(1) << 24;

  // The stream is borrowed: the caller keeps it alive and closes it.
  ImageReader(io::InputStream* in, io::FileFormat fileFormat);
  ~ImageReader() override;

  // Binds the reader to a stream and reads its header.
  void reset(io::InputStream* in, io::FileFormat fileFormat);

  gr::SurfaceFormat format() const { return m_format; }
  // The format of the colour map's entries of an indexed format, else UNKNOWN.
  gr::SurfaceFormat colorMapFormat() const { return m_colorMapFormat; }
  // Size of the surface the next readSurface delivers.
  int surfaceWidth() const { return m_width; }
  int surfaceHeight() const { return m_height; }
  int mipLevels() const { return m_mipLevels; }

  // Delivers the next surface into bits (height rows, pitch bytes apart) converted to format;
  // palette and paletteFormat describe the destination's colour map for an indexed format.
  void readSurface(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                   const void* palette, gr::SurfaceFormat paletteFormat);
  // Row-by-row delivery from the stream (BMP, TGA, NTX).
  void readScanlines(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                     const void* palette, gr::SurfaceFormat paletteFormat);
  // Delivery from the decoded surfaces (PNG, PVR).
  void readSurfaceFromSurfaceBuffer(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                                    const void* palette, gr::SurfaceFormat paletteFormat);
  // Decodes one run-length row of a TGA image into line.
  void readScanline_tgaRLE(unsigned char* line);

  // Reads exactly count bytes with one read, else throws io::IOException.
  static void readFully(io::InputStream* in, void* buffer, int count);
  // Reads count entries of bytesPerEntry (1 to 4) bytes stored blue, green, red, alpha into
  // 4-byte entries red, green, blue, alpha at out; missing bytes are 0.
  static void readColorMap(io::InputStream* in, int bytesPerEntry, int count, unsigned char* out);
  static unsigned getUInt16LE(const void* bytes, int offset);
  static unsigned getUInt32LE(const void* bytes, int offset);

 private:
  enum { COLOR_MAP_BYTES = 1024 };

  io::InputStream* m_in;
  int m_width;
  int m_height;
  int m_bitsPerPixel;
  int m_scanlineBytes;
  int m_mipLevels;
  int m_surfaceCount;
  int m_surfaceIndex;
  unsigned char m_colorMap[COLOR_MAP_BYTES];
  gr::SurfaceFormat m_format;
  gr::SurfaceFormat m_colorMapFormat;
  io::FileFormat m_fileFormat;
  bool m_bottomUp;
  bool m_rle;
  lang::Array<Surface> m_surfaces;
  io::ByteArrayInputStream m_unpackedStream;
  lang::Huffman16 m_huffman;

  ImageReader(const ImageReader&) = delete;
  ImageReader& operator=(const ImageReader&) = delete;

  void readHeader_bmp();
  void readHeader_tga();
  void readHeader_png();
  void readHeader_ntx();
  void readHeader_pvr();

  bool decodePng(::png_struct_def* png, ::png_info_def* info, lang::Array<unsigned char*>& rows);
  void decodePngImage(::png_struct_def* png, ::png_info_def* info, lang::Array<unsigned char*>& rows);
  void readPngColorMap(::png_struct_def* png, ::png_info_def* info);
  void readPvrSurfaces(int storedSurfaces);
  void unpackNtxBody();
  void readNtxColorMap(int colorCount);

  bool isRowByRowKind() const;
  bool readNtxDirect(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                     gr::SurfaceFormat paletteFormat);
  bool expandNtxColorMap(void* bits, int pitch, int width, int height, gr::SurfaceFormat format);
  void readRows(unsigned char* bits, int pitch, gr::SurfaceFormat format, const void* palette,
                gr::SurfaceFormat paletteFormat);

  // Refuses a size of more than MAX_SURFACE_PIXELS pixels, or whose bytes, at 32 bits per pixel
  // or format's if wider, overflow an int.
  void checkSurfaceSize(int64_t width, int64_t height, gr::SurfaceFormat format) const;
  // Refuses a header that promises more bytes than the stream has left.
  void requireData(int64_t bytes) const;
  [[noreturn]] void throwUnsupported() const;
};

}  // namespace img

#endif
