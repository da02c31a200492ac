#ifndef IOTESTSUPPORT_H
#define IOTESTSUPPORT_H

#include <gtest/gtest.h>
#include <lang/Throwable.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace iotest {

// The message of the E that f throws; fails the test when f throws nothing.
template <class E, class F>
std::string messageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.getMessage().format().c_str();
  }
  ADD_FAILURE() << "nothing thrown";
  return "";
}

// A fresh, empty scratch folder of the given name under the module's work folder, one per test
// process, since CTest runs the tests of one program in parallel processes.
inline std::string freshWorkDir(const std::string& name) {
  std::filesystem::path dir =
      std::filesystem::path(VE_TEST_WORK_DIR) / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A FIFO at path that nothing writes to: an ordinary open for reading would wait for a writer for
// good. Answers path.
inline std::string makeFifo(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  return path;
}

}  // namespace iotest

#endif
