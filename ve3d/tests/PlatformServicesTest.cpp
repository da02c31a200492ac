/*
 * Runs the pf services for languages, settings, device hash and URL launching against a real host
 * layer, and compares the answers with literal or recomputed values. Several tests first set
 * process-wide state, such as locale variables, the standard settings file or the user data
 * directory, and then construct the pf object that reads it. That state is not put back
 * afterwards, so a test that depends on it has to set it itself.
 */
#include "ShellTestSupport.h"

#include <host/Application.h>
#include <host/Device.h>
#include <host/Digest.h>
#include <host/UserDefaults.h>
#include <pf/common/AppSettings.h>
#include <pf/common/DeviceID.h>
#include <pf/common/Launcher.h>
#include <pf/common/Locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

TEST(PlatformServicesTest, PreferredLanguagesBecomeLocaleCodes) {
  // A bare language doubles into its region ("fi" gives "fi_FI"), while the Chinese scripts map to
  // a region of their own. "zh-Hant-HK" matches no such rule and just gets underscores.
  const std::pair<const char*, const char*> cases[] = {{"en", "en_EN"},      {"fi", "fi_FI"},
                                                       {"zh-Hans", "zh_CN"}, {"pt-PT", "pt_PT"},
                                                       {"zh-Hant", "zh_TW"}, {"zh-Hant-HK", "zh_Hant_HK"},
                                                       {"EN", "en_EN"},      {"", ""}};
  for (const auto& [language, code] : cases)
    EXPECT_STREQ(pf::Locale::localeCode(language).c_str(), code) << language;
}

TEST(PlatformServicesTest, PreferredLanguagesComeFromTheLocaleVariables) {
  setenv("LANGUAGE", "zh_CN:pt_PT:fi", 1);
  setenv("LANG", "fi_FI.UTF-8", 1);
  // These two would take precedence over LANG, so a value inherited from the developer's shell
  // could change the outcome.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  const lang::Array<lang::String> codes = pf::Locale().getPreferedLanguages();
  // Three and not four: the Finnish in LANG adds no second entry after the "fi" of LANGUAGE.
  ASSERT_EQ(codes.size(), 3);
  EXPECT_STREQ(codes[0].c_str(), "zh_CN");
  EXPECT_STREQ(codes[1].c_str(), "pt_PT");
  EXPECT_STREQ(codes[2].c_str(), "fi_FI");
}

TEST(PlatformServicesTest, SettingsTellAbsentFromFalse) {
  const std::string file = shelltest::testFolder() + "/UserDefaults.txt";
  host::UserDefaults::setStandardFile(file);
  {
    host::UserDefaults writer(file);  // as the settings screen of the system would
    writer.setBool("off", false);
    writer.setString("name", "Player");
  }
  // Constructed after the writer's scope has closed, so the values are already in the file.
  const pf::AppSettings settings;
  EXPECT_TRUE(settings.isBoolean("off"));
  EXPECT_FALSE(settings.getBoolean("off"));
  EXPECT_FALSE(settings.isBoolean("absent"));
  // Same answer as for the stored false above; isBoolean is what tells the two apart.
  EXPECT_FALSE(settings.getBoolean("absent"));
  EXPECT_TRUE(settings.isString("name"));
  EXPECT_FALSE(settings.isString("off"));
  EXPECT_STREQ(settings.getString("name").c_str(), "Player");
  EXPECT_STREQ(settings.getString("absent").c_str(), "");
}

TEST(PlatformServicesTest, DeviceHashOfAFortyCharacterIdentifier) {
  const lang::String id = "0123456789abcdef0123456789abcdef01234567";
  const lang::String hash = pf::DeviceID::hashOf(id);
  // Each started group of 3 identifier characters gives 4 codes: 40 characters make 14 groups,
  // hence 56. The 20 digest bytes fill 28 codes, and the rest encode zero bytes.
  ASSERT_EQ(hash.length(), 56);
  EXPECT_STREQ(hash.substring(28).c_str(), std::string(28, pf::base64Codes[0]).c_str());
  // Characters 25 to 28 (1-based) encode digest bytes 18 and 19 and a zero byte.
  const host::Sha1Digest digest = host::sha1(id.c_str(), 40);
  const unsigned b18 = digest[18], b19 = digest[19];
  const char expected[] = {pf::base64Codes[b18 >> 2], pf::base64Codes[((b18 & 3) << 4) | (b19 >> 4)],
                           pf::base64Codes[(b19 & 15) << 2], pf::base64Codes[0], 0};
  EXPECT_STREQ(hash.substring(24, 28).c_str(), expected);
}

TEST(PlatformServicesTest, DeviceHashLengthFollowsTheIdentifier) {
  EXPECT_EQ(pf::DeviceID::hashOf("").length(), 0);
  EXPECT_EQ(pf::DeviceID::hashOf("ab").length(), 4);  // the first three digest bytes only
  EXPECT_EQ(pf::DeviceID::hashOf(lang::String(std::string(61, 'x').c_str())).length(), 84);
  // strchr finds the first occurrence, so a code that appeared twice in the table would fail at
  // its second index.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(strchr(pf::base64Codes, pf::base64Codes[i]) - pf::base64Codes, i);
}

TEST(PlatformServicesTest, DeviceHashIsOfTheStoredIdentifier) {
  host::Paths::setUserDataDirectory(shelltest::testFolder());
  const lang::String hash = pf::DeviceID().getDeviceIDHash();
  EXPECT_EQ(hash.length(), 56);
  EXPECT_TRUE(hash == pf::DeviceID::hashOf(host::Device::uniqueIdentifier().c_str()));
  EXPECT_TRUE(hash == pf::DeviceID().getDeviceIDHash());
}

TEST(PlatformServicesTest, LauncherOpensOnlyWebAndMailURLs) {
  host::Options headless;
  headless.headless = true;
  host::Application::shared().applyOptions(headless);
  ::testing::internal::CaptureStderr();
  pf::Launcher launcher;
  EXPECT_TRUE(launcher.openURL("http://example.com/"));
  EXPECT_TRUE(launcher.openURL("mailto:a@example.com"));
  EXPECT_FALSE(launcher.openURL("file:///etc/passwd"));
  // A web scheme alone is not enough: the shell syntax and line break behind it get this one
  // refused.
  EXPECT_FALSE(launcher.openURL("http://example.com/$(reboot)\n"));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
