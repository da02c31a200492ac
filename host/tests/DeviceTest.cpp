/*
 * Checks the identifier and version number that Device reports. The identifier tests point Paths
 * at a test folder, ask Device, then read, plant or overwrite the device-identifier file there to
 * tell a remembered answer from one read off the disk. The folder and the system version are
 * settings of the whole process, so each test sets what it depends on first.
 */
#include "HostTestSupport.h"

#include <host/Device.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using host::Device;

TEST(DeviceTest, IdentifierIsMadeOnceAndKeptInTheUserDataFolder) {
  const std::string folder = hosttest::testFolder();
  host::Paths::setUserDataDirectory(folder);
  const std::string id = Device::uniqueIdentifier();
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(Device::uniqueIdentifier(), id);
  std::string stored;
  std::ifstream(folder + "/device-identifier") >> stored;
  EXPECT_EQ(stored, id);
  // Read once per folder: every request of the client names the device.
  std::ofstream(folder + "/device-identifier") << std::string(40, 'a') << "\n";
  EXPECT_EQ(Device::uniqueIdentifier(), id);

  host::Paths::setUserDataDirectory(hosttest::testFolder() + "/other");
  EXPECT_NE(Device::uniqueIdentifier(), id);  // random, not the machine's
  // Back in the first folder, its file is read again.
  std::ofstream(folder + "/device-identifier") << std::string(40, 'b') << "\n";
  // Changing the folder is what makes Device read again: the overwrite with a's above went unseen
  // while the folder stayed the same, but these b's are found after the move to the other folder
  // and back.
  host::Paths::setUserDataDirectory(folder);
  EXPECT_EQ(Device::uniqueIdentifier(), std::string(40, 'b'));
}

// The malformed file is set aside for the user to look at (see host/KeptFile.h).
TEST(DeviceTest, MalformedStoredIdentifierIsReplaced) {
  const std::string folder = hosttest::testFolder();
  host::Paths::setUserDataDirectory(folder);
  std::ofstream(folder + "/device-identifier") << "not-an-identifier\n";
  testing::internal::CaptureStderr();
  const std::string id = Device::uniqueIdentifier();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(id.size(), 40u);
  EXPECT_EQ(Device::uniqueIdentifier(), id);
  EXPECT_NE(log.find("device-identifier is damaged (not an identifier); kept as "), std::string::npos) << log;
  int kept = 0;
  // rfind from position 0 matches only at the start of a name, so each set-aside file adds 1 and
  // the new device-identifier adds 0.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    kept += entry.path().filename().string().rfind("device-identifier.damaged-", 0) == 0;
  EXPECT_EQ(kept, 1);
}

TEST(DeviceTest, SystemVersionReadsAsItsLeadingNumber) {
  const std::vector<std::pair<const char*, float>> cases = {
      {"4.1", 4.1f}, {"3.2.1", 3.2f}, {"4", 4.f}, {"beta", 0.f}};
  for (const auto& [text, number] : cases) {
    Device::setSystemVersion(text);
    EXPECT_EQ(Device::systemVersionNumber(), number) << text;
  }
  // The version outlives this test, so "beta" must not stay set for those that run after it.
  Device::setSystemVersion("4.1");
}

}  // namespace
