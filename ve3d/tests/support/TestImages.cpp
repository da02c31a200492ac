/*
 * Turns pictures given as 0xAARRGGBB words into small BMP, TGA, NTX, PNG and PVR files and returns
 * the path of each. The BMP, TGA and NTX writers pass their pixels through StoredPixels, build
 * header, colour map and rows in a byte vector, and hand it to writeFile. The PNG writers build
 * rows of channels or indices and leave the encoding to libpng in writePngRows. PVR data arrives
 * already encoded and only gets a header. Both routes take their path from workPath, which ties it
 * to the running test, and throw std::runtime_error when the file can't be opened.
 */
#include "TestImages.h"

#include <png.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace testimages {

namespace {

// Low byte first whatever the host's byte order: 0x4D42 comes out as 42 4D, the letters "BM".
void put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The low half goes first, so all four bytes end up in little-endian order.
void put32(std::vector<uint8_t>& out, unsigned v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = workPath(name);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

// The cast drops everything above the wanted byte: shift 16 on 0xAARRGGBB leaves RR.
uint8_t channel(uint32_t argb, int shift) {
  return uint8_t(argb >> shift);
}

// Rows of pixels as format stores them: for P4 (high nibble first) and P8, indices into palette, which
// collects the distinct colours.
struct StoredPixels {
  StoredPixels(const std::vector<uint32_t>& pixels, int width, int height, gr::SurfaceFormat format)
      : rowBytes(format.getMemoryUsage(width, 1)) {
    // The palette stays empty on this path; the writers store its size as the colour count, and
    // writeTga takes empty to mean no colour map.
    if (!format.isPaletted()) {
      bytes = storedPixels(pixels, format);
      return;
    }
    // The zero fill matters: storeIndices ORs 4-bit indices into bytes that must start out clear.
    bytes.resize(size_t(rowBytes) * height);
    for (int y = 0; y < height; ++y)
      storeIndices(&pixels[size_t(y) * width], width, format.bitsPerPixel(), row(y));
  }

  uint8_t* row(int y) { return &bytes[size_t(y) * rowBytes]; }

  // Colours are numbered in order of first appearance, and the palette carries over from row to
  // row, so a colour keeps its index throughout the picture. With 4 bits, a row of colours A B A
  // has indices 0 1 0 and becomes the bytes 01 00. The picture may hold at most 16 distinct
  // colours at 4 bits and 256 at 8, or indices no longer fit.
  void storeIndices(const uint32_t* source, int width, int bits, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
      size_t index = std::find(palette.begin(), palette.end(), source[x]) - palette.begin();
      if (index == palette.size()) palette.push_back(source[x]);
      if (bits == 8)
        out[x] = uint8_t(index);
      else
        out[x / 2] = uint8_t(out[x / 2] | index << (x % 2 ? 0 : 4));
    }
  }

  // Bytes of one row without file padding; writeBmp adds its own.
  const int rowBytes;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> palette;
};

std::string writePngRows(const std::string& name, int width, int height, int colorType,
                         const std::vector<png_color>& palette, const std::vector<png_byte>& alphas,
                         const std::vector<std::vector<png_byte>>& rows) {
  std::string path = workPath(name);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero result, so the cleanup below
  // serves every png call after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    throw std::runtime_error("cannot encode " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before the transparency, and both before png_write_info, which
  // writes them out ahead of the pixels.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
  png_write_info(png, info);
  for (const std::vector<png_byte>& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(file);
  return path;
}

}  // namespace

// Converts the picture as a single row of count pixels, which is why no padding appears between
// its rows. The colour maps of TGA and NTX files are converted the same way, one entry per pixel.
std::vector<uint8_t> storedPixels(const std::vector<uint32_t>& pixels, gr::SurfaceFormat format) {
  const int count = int(pixels.size());
  std::vector<uint8_t> bytes(size_t(format.getMemoryUsage(count, 1)));
  format.copyPixels(bytes.data(), {}, nullptr, gr::SurfaceFormat::A8R8G8B8, pixels.data(), {}, nullptr,
                    count);
  return bytes;
}

std::string workPath(const std::string& name) {
  // The result is ignored because the folder usually exists already; a real failure shows up when
  // the file is opened.
  mkdir(VE_TEST_WORK_DIR, 0755);
  // Tests run in parallel processes: each one writes under its own name.
  std::string owner = "scratch";
  // Null when no test is running, in which case the name keeps the "scratch" prefix.
  if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
    owner = std::string(test->test_suite_name()) + "." + test->name();
  // Parameterized tests have slashes in their names, which would otherwise point into folders that
  // don't exist.
  for (char& c : owner)
    if (c == '/') c = '_';
  return std::string(VE_TEST_WORK_DIR) + "/" + owner + "-" + name;
}

std::string writeBmp(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format) {
  const int bits = format.bitsPerPixel();
  // Rows are rounded up to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes for 9 bytes of pixels.
  const int rowBytes = (bits * width + 31) / 32 * 4;
  StoredPixels stored(pixels, width, height, format);
  const int colorMapBytes = int(stored.palette.size()) * 4;
  const int pixelOffset = 54 + colorMapBytes;
  std::vector<uint8_t> out;
  put16(out, 0x4D42);
  put32(out, pixelOffset + rowBytes * height);
  put32(out, 0);
  put32(out, pixelOffset);
  put32(out, 40);
  put32(out, width);
  // A positive height declares the rows bottom-up, matching the loop that starts at the last row.
  put32(out, height);
  put16(out, 1);
  put16(out, bits);
  for (int i = 0; i < 4; ++i) put32(out, 0);
  put32(out, unsigned(stored.palette.size()));
  put32(out, 0);
  for (uint32_t color : stored.palette)
    out.insert(out.end(), {channel(color, 0), channel(color, 8), channel(color, 16), 0});
  for (int y = height - 1; y >= 0; --y) {
    out.insert(out.end(), stored.row(y), stored.row(y) + stored.rowBytes);
    // Fills the row up to rowBytes with zeros, 3 of them in the 12-byte example.
    out.resize(out.size() + rowBytes - stored.rowBytes, 0);
  }
  return writeFile(name, out);
}

std::string writeTga(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format, gr::SurfaceFormat entryFormat) {
  StoredPixels stored(pixels, width, height, format);
  const bool colorMapped = !stored.palette.empty();
  const uint8_t imageType = colorMapped ? 1 : format == gr::SurfaceFormat::L8 ? 3 : 2;
  std::vector<uint8_t> out = {0, uint8_t(colorMapped), imageType, 0, 0};
  put16(out, unsigned(stored.palette.size()));
  out.push_back(colorMapped ? uint8_t(entryFormat.bitsPerPixel()) : 0);
  put32(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(uint8_t(format.bitsPerPixel()));
  out.push_back(format.hasAlpha() ? 8 : 0);  // alpha bits; the origin at the bottom left
  const std::vector<uint8_t> entries = storedPixels(stored.palette, entryFormat);
  out.insert(out.end(), entries.begin(), entries.end());
  for (int y = height - 1; y >= 0; --y) out.insert(out.end(), stored.row(y), stored.row(y) + stored.rowBytes);
  return writeFile(name, out);
}

std::string writeNtx(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format, bool indexed) {
  // Indexed pixels are always 8-bit indices; format then describes the colour map entries, and the
  // header carries it in both cases.
  StoredPixels stored(pixels, width, height, indexed ? gr::SurfaceFormat::P8 : format);
  std::vector<uint8_t> out;
  put16(out, 260);
  put16(out, width);
  put16(out, height);
  put16(out, format.type());
  put16(out, unsigned(stored.palette.size()));
  put32(out, 0);  // flags (not packed), reserved
  const std::vector<uint8_t> entries = storedPixels(stored.palette, format);
  out.insert(out.end(), entries.begin(), entries.end());
  for (int y = 0; y < height; ++y) out.insert(out.end(), stored.row(y), stored.row(y) + stored.rowBytes);
  return writeFile(name, out);
}

std::string writePng(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<std::vector<png_byte>> rows(height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[size_t(y) * width + x];
      rows[y].insert(rows[y].end(), {channel(p, 16), channel(p, 8), channel(p, 0), channel(p, 24)});
    }
  return writePngRows(name, width, height, PNG_COLOR_TYPE_RGB_ALPHA, {}, {}, rows);
}

std::string writePalettePng(const std::string& name, int width, int height,
                            const std::vector<uint32_t>& pixels) {
  // Comparison covers the whole word, so one colour with two alpha values takes two entries.
  // Indices are single bytes, which limits the picture to 256 entries.
  std::vector<uint32_t> colors;
  std::vector<std::vector<png_byte>> rows(height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t p = pixels[size_t(y) * width + x];
      size_t index = 0;
      while (index < colors.size() && colors[index] != p) ++index;
      if (index == colors.size()) colors.push_back(p);
      rows[y].push_back(png_byte(index));
    }
  // Both lists follow the order of colors, so entry i of each belongs to index i in the rows.
  std::vector<png_color> palette;
  std::vector<png_byte> alphas;
  for (uint32_t c : colors) {
    palette.push_back(png_color{channel(c, 16), channel(c, 8), channel(c, 0)});
    alphas.push_back(channel(c, 24));
  }
  return writePngRows(name, width, height, PNG_COLOR_TYPE_PALETTE, palette, alphas, rows);
}

std::string writePvr(const std::string& name, int width, int height, unsigned pixelType, int mipLevels,
                     const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  put32(out, 52);
  put32(out, height);
  put32(out, width);
  // The header counts the levels after the first: a picture with a single level stores 0.
  put32(out, mipLevels - 1);
  put32(out, pixelType);
  put32(out, unsigned(data.size()));
  put32(out, 0);  // bit count: not read for these types
  for (int i = 0; i < 4; ++i) put32(out, 0);
  put32(out, 0x21525650);  // "PVR!"
  put32(out, 1);
  out.insert(out.end(), data.begin(), data.end());
  return writeFile(name, out);
}

// Odd sizes give the extra column or row to the right or bottom: at width 3 the split is at 3 / 2
// = 1, leaving one column on the left and two on the right.
std::vector<uint32_t> quadrants(int width, int height, const uint32_t colors[4]) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[size_t(y) * width + x] = colors[(y >= height / 2) * 2 + (x >= width / 2)];
  return pixels;
}

}  // namespace testimages
