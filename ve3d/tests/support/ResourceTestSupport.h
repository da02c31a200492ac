#ifndef VE3D_TESTS_RESOURCETESTSUPPORT_H
#define VE3D_TESTS_RESOURCETESTSUPPORT_H

// Files for the resource reader tests: written with the tools' container writer into a folder of
// the running test's own, plus a way to run a reader and see the message it fails with.

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "ve3d_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace resourcetest {

using ve3dpack::BigEndianWriter;
using ve3dpack::Bytes;
using ve3dpack::tag;

// A folder only the running test writes to.
inline std::string testFolder() {
  std::string folder = std::string(VE_TEST_WORK_DIR) + "/resources/" + hosttest::testFileName();
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes bytes to name inside the test's folder and answers the full path.
inline std::string writeTestFile(const std::string& name, const Bytes& bytes) {
  std::string path = testFolder() + "/" + name;
  ve3dpack::writeFile(path, bytes);
  return path;
}

using iotest::failureOf;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A raw container header: the magic and any length, right or wrong.
inline Bytes header(int64_t length) {
  BigEndianWriter out;
  out.int32(tag("VE3D")).int32(length);
  return out.data();
}

// A chunk header with any size, without a body.
inline Bytes chunkHeader(uint32_t chunkTag, int64_t size) {
  BigEndianWriter out;
  out.int32(chunkTag).int32(size);
  return out.data();
}

}  // namespace resourcetest

#endif
