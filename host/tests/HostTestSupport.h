#ifndef HOST_TESTS_HOSTTESTSUPPORT_H
#define HOST_TESTS_HOSTTESTSUPPORT_H

#include <host/Paths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace hosttest {

// A fresh folder for the running test alone (CTest runs tests side by side).
inline std::string testFolder() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/" + name;
  std::system(("rm -rf '" + folder + "'").c_str());
  host::Paths::makeDirectories(folder);
  return folder;
}

}  // namespace hosttest

#endif
