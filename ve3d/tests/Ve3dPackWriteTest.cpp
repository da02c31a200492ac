// ve3dpack writes its container whole: a container that cannot be written is an error with its
// reason, and the previous one stays as it was.

#include "IoTestSupport.h"
#include "ProcessTestSupport.h"
#include "ve3d_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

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
  EXPECT_EQ(iotest::readFile(path), "the previous container");

  const std::string link = folder + "/full.dat";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_EQ(writeError(link, data), "cannot write " + link + ": No space left on device");
  EXPECT_TRUE(proctest::isLinkTo(link, "/dev/full"));

  ve3dpack::writeFile(path, data);
  EXPECT_EQ(iotest::readFile(path), std::string(4096, 0x5A));
  EXPECT_EQ(iotest::fileNames(folder).size(), 2u);  // the container and the link: nothing beside them
}

}  // namespace
