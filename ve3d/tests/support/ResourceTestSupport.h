#ifndef VE3D_TESTS_RESOURCETESTSUPPORT_H
#define VE3D_TESTS_RESOURCETESTSUPPORT_H

// Files for the resource reader tests: written with the tools' container writer into a folder of
// the running test's own, plus a way to run a reader and see the message it fails with.

#include "ve3d_writer.h"

#include <lang/Throwable.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace resourcetest {

using ve3dpack::BigEndianWriter;
using ve3dpack::Bytes;
using ve3dpack::tag;

// A folder only the running test writes to.
inline std::string testFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  std::string folder = std::string(VE_TEST_WORK_DIR) + "/resources/" + name;
  std::filesystem::create_directories(folder);
  return folder;
}

// Writes bytes to name inside the test's folder and answers the full path.
inline std::string writeTestFile(const std::string& name, const Bytes& bytes) {
  std::string path = testFolder() + "/" + name;
  ve3dpack::writeFile(path, bytes);
  return path;
}

// The message of the engine exception run() throws, or "" when it throws none.
inline std::string failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const lang::Throwable& e) {
    return e.getMessage().format().c_str();
  }
  return "";
}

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
