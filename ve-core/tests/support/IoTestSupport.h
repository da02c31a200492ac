#ifndef IOTESTSUPPORT_H
#define IOTESTSUPPORT_H

#include <gtest/gtest.h>
#include <lang/Throwable.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

// The message of the E that action throws, or "" when it throws nothing.
template <class E = lang::Throwable>
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.getMessage().format().c_str();
  }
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

// The copies of the file at path set aside as damaged beside it (path.damaged-TIME...), sorted.
inline std::vector<std::string> damagedCopies(const std::string& path) {
  std::vector<std::string> copies;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), error)) {
    if (entry.path().string().rfind(path + ".damaged-", 0) == 0) copies.push_back(entry.path().string());
  }
  std::sort(copies.begin(), copies.end());
  return copies;
}

// The names in folder, sorted: a temporary file left behind shows here.
inline std::vector<std::string> fileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The file's bytes; empty when it does not read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A FIFO at path that nothing writes to: an ordinary open for reading would wait for a writer for
// good. Answers path.
inline std::string makeFifo(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  return path;
}

}  // namespace iotest

#endif
