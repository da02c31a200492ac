#ifndef VE_CORE_TESTS_IMAGETESTUTIL_H
#define VE_CORE_TESTS_IMAGETESTUTIL_H

// Shared by the image reader tests: building files byte by byte, reading surfaces, and checking
// the reader's messages.

#include "IoTestSupport.h"

#include <gtest/gtest.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace imgtest {

// Little-endian file image under construction.
class Bytes {
 public:
  Bytes& u8(unsigned v) {
    m_data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& u32(unsigned v) { return u16(v).u16(v >> 16); }
  Bytes& bytes(std::initializer_list<unsigned> values) {
    for (unsigned v : values) u8(v);
    return *this;
  }
  Bytes& append(const std::vector<uint8_t>& more) {
    m_data.insert(m_data.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& fill(int count, unsigned v) {
    m_data.insert(m_data.end(), count, static_cast<uint8_t>(v));
    return *this;
  }
  // Overwrites the 32-bit value at offset.
  Bytes& put32(int offset, unsigned v) {
    for (int i = 0; i < 4; ++i) m_data[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  int size() const { return static_cast<int>(m_data.size()); }
  const std::vector<uint8_t>& data() const { return m_data; }

 private:
  std::vector<uint8_t> m_data;
};

// A named memory stream over the file.
inline io::ByteArrayInputStream streamOf(const std::vector<uint8_t>& file, const char* name) {
  io::ByteArrayInputStream in(file.data(), static_cast<int>(file.size()));
  in.setName(name);
  return in;
}

// Reads the next surface as 32-bit words of format (A8R8G8B8 unless told), rows packed.
inline std::vector<uint32_t> readWords(img::ImageReader& reader,
                                       gr::SurfaceFormat format = gr::SurfaceFormat::A8R8G8B8) {
  int width = reader.surfaceWidth();
  int height = reader.surfaceHeight();
  std::vector<uint32_t> words(static_cast<size_t>(width) * height, 0xDEADBEEF);
  reader.readSurface(words.data(), width * 4, width, height, format, nullptr, gr::SurfaceFormat::UNKNOWN);
  return words;
}

// Reads the next surface in format as raw bytes of getMemoryUsage(width, height).
inline std::vector<uint8_t> readBytes(img::ImageReader& reader, gr::SurfaceFormat format) {
  int width = reader.surfaceWidth();
  int height = reader.surfaceHeight();
  std::vector<uint8_t> bytes(format.getMemoryUsage(width, height), 0xCD);
  reader.readSurface(bytes.data(), format.getMemoryUsage(width, 1), width, height, format, nullptr,
                     gr::SurfaceFormat::UNKNOWN);
  return bytes;
}

using iotest::messageOf;

// The message with which constructing a reader over file fails.
inline std::string headerError(const std::vector<uint8_t>& file, io::FileFormat kind, const char* name) {
  return messageOf<io::IOException>([&] {
    io::ByteArrayInputStream in = streamOf(file, name);
    img::ImageReader reader(&in, kind);
  });
}

}  // namespace imgtest

#endif
