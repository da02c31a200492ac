// ve3dpack writes its container whole: a container that cannot be written is an error with its
// reason, and the previous one stays as it was.

#include "ProcessTestSupport.h"
#include "ve3d_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string fileText(const std::string& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

std::string writeError(const std::string& path, const ve3dpack::Bytes& data) {
  try {
    ve3dpack::writeFile(path, data);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Ve3dPackWriteTest, AContainerThatCannotBeWrittenLeavesThePreviousOne) {
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/Ve3dPackWriteTest";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/menu.dat";
  std::ofstream(path) << "the previous container";
  const ve3dpack::Bytes data(4096, 0x5A);
  {
    proctest::FileSizeLimit limit(1000);
    EXPECT_EQ(writeError(path, data), "cannot write " + path + ": File too large");
  }
  EXPECT_EQ(fileText(path), "the previous container");

  const std::string link = folder + "/full.dat";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_EQ(writeError(link, data), "cannot write " + link + ": No space left on device");
  EXPECT_TRUE(proctest::isLinkTo(link, "/dev/full"));

  ve3dpack::writeFile(path, data);
  EXPECT_EQ(fileText(path), std::string(4096, 0x5A));
  int files = 0;
  for (auto entry = std::filesystem::directory_iterator(folder);
       entry != std::filesystem::directory_iterator(); ++entry)
    ++files;
  EXPECT_EQ(files, 2);  // the container and the link: nothing beside them
}

}  // namespace
