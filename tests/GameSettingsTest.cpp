/*
 * Checks how game settings are read from a key = value text file, written back as text and refused
 * when damaged. Most cases write a small text into a per-test folder, load it through
 * GameSettings::load and compare what the accessors return, with keys turned into hex so that a
 * mismatch is readable. Values the file leaves out are compared with those of a
 * default-constructed GameSettings. Damaged texts must end in an io::IOException whose whole
 * message is compared.
 */
#include "GameSettings.h"

#include "DataTestSupport.h"

#include <io/IOException.h>

#include <gtest/gtest.h>

#include "IoTestSupport.h"

namespace {

// 64 hex digits make the 32 bytes of a key. This one is all lower case, as hexOf prints, so it can
// be compared with a loaded key directly; KEY_B mixes cases to show that both are read.
const std::string KEY_A = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string KEY_B = "FFEEDDCCBBAA99887766554433221100ffeeddccbbaa99887766554433221100";

class GameSettingsTest : public ::testing::Test {
 protected:
  // Must stay declared before file, whose initializer uses it: members are initialized in
  // declaration order.
  std::string dir = iotest::freshWorkDir("game-settings");
  std::string file = dir + "/" + GameSettings::FILE_NAME;

  // Each call writes to the same path, so a test that loads twice compares the first object's
  // values after its file has been replaced.
  GameSettings loadText(const std::string& text) const {
    iotest::writeFile(file, text);
    return GameSettings::load(file.c_str());
  }
};

std::string hexOf(const lang::Array<unsigned char>& key) {
  std::string text;
  // Two hex digits and the terminating null that snprintf writes.
  char digits[3];
  for (unsigned char byte : key) {
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    text += digits;
  }
  return text;
}

TEST_F(GameSettingsTest, DefaultsAreTwoDistinctKeysAndAMissingFileKeepsThem) {
  const GameSettings defaults;
  EXPECT_EQ(32, defaults.contentKey().size());
  EXPECT_EQ(32, defaults.saveKey().size());
  EXPECT_NE(hexOf(defaults.contentKey()), hexOf(defaults.saveKey()));

  // Nothing creates "none" in the work folder, so this load finds no file and must return the
  // defaults rather than throw.
  const GameSettings missing = GameSettings::load((dir + "/none").c_str());
  EXPECT_EQ(hexOf(defaults.contentKey()), hexOf(missing.contentKey()));
  EXPECT_EQ(hexOf(defaults.saveKey()), hexOf(missing.saveKey()));
}

TEST_F(GameSettingsTest, FileOverridesTheKeysItNames) {
  const GameSettings defaults;
  const GameSettings contentOnly = loadText("-- our keys\ncontent_key = " + KEY_A + "\n");
  EXPECT_EQ(KEY_A, hexOf(contentOnly.contentKey()));
  EXPECT_EQ(hexOf(defaults.saveKey()), hexOf(contentOnly.saveKey()));

  // One text covers several liberties of the format: no spaces around the equals sign, a CRLF line
  // end, the keys in the other order and a name the settings don't know, which is passed over.
  const GameSettings both = loadText("save_key=" + KEY_B + "\r\ncontent_key = " + KEY_A + "\nother = 1\n");
  EXPECT_EQ(KEY_A, hexOf(both.contentKey()));
  // KEY_B in lower case throughout, because hexOf prints with %02x whatever case the file used.
  EXPECT_EQ("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100", hexOf(both.saveKey()));
}

TEST_F(GameSettingsTest, TextReadsBackAsTheSameSettings) {
  const GameSettings changed = loadText("content_key = " + KEY_A + "\nsave_key = " + KEY_B + "\n");
  const GameSettings back = loadText(changed.toText().c_str());
  EXPECT_EQ(hexOf(changed.contentKey()), hexOf(back.contentKey()));
  EXPECT_EQ(hexOf(changed.saveKey()), hexOf(back.saveKey()));
  // Untouched defaults must survive the round trip too, so the text written for them has to pass
  // the loader's own checks.
  const GameSettings defaults = loadText(GameSettings().toText().c_str());
  EXPECT_EQ(hexOf(GameSettings().contentKey()), hexOf(defaults.contentKey()));
  EXPECT_EQ(hexOf(GameSettings().saveKey()), hexOf(defaults.saveKey()));
}

// The messages name the file and the setting but never quote a value: the file holds secrets.
TEST_F(GameSettingsTest, DamagedFileNamesItselfAndHidesTheValues) {
  // 40 digits are valid hex but 24 short of a key, so only the length is wrong.
  const std::string secret = KEY_A.substr(0, 40);
  struct Case {
    std::string text, problem;
  };
  // The save_key rows miss by one: 65 digits, then 64 characters ending in a non-hex g. In the row
  // with "-- note" the trailing text counts as part of the value, so a comment needs its own line.
  // The last row has no equals sign.
  const Case cases[] = {
      {"content_key = " + secret + "\n", "content_key is not 64 hex digits"},
      {"save_key = " + KEY_A + "0\n", "save_key is not 64 hex digits"},
      {"save_key = " + KEY_A.substr(0, 63) + "g\n", "save_key is not 64 hex digits"},
      {"content_key = " + KEY_A + " -- note\nsave_key = " + secret + "\n",
       "content_key is not 64 hex digits"},
      {"content_key " + secret + "\n", "every line must read key = value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = iotest::messageOf<io::IOException>([&] { loadText(c.text); });
    // Comparing the whole message, not a part of it, is what proves that no value is quoted.
    EXPECT_EQ("Damaged settings file " + file + ": " + c.problem, message);
  }
}

// The services' settings are checked for their form, since they go into addresses and logs.
TEST_F(GameSettingsTest, ServiceSettingsHaveTheirFormAndReadBack) {
  const GameSettings defaults;
  EXPECT_EQ(defaults.analyticsKey(false).size(), 20u);
  EXPECT_NE(defaults.analyticsKey(false), defaults.analyticsKey(true));
  const GameSettings changed = loadText(
      "analytics_key = ABCDEFGHIJ0123456789\nanalytics_key_lite = LITE0123456789ABCDEF\n"
      "store_host = reviews.example\nstore_app_id = 343200656\nnetwork_test_url = https://test.example/\n"
      "display_name = Topple Town\n");
  EXPECT_EQ(changed.analyticsKey(false), "ABCDEFGHIJ0123456789");
  EXPECT_EQ(changed.analyticsKey(true), "LITE0123456789ABCDEF");
  EXPECT_EQ(changed.storeHost(), "reviews.example");
  // Nine digits, the longest id the loader takes; the damaged rows below try 11 digits and a
  // letter.
  EXPECT_EQ(changed.storeAppId(), 343200656);
  EXPECT_EQ(changed.networkTestURL(), "https://test.example/");
  EXPECT_EQ(defaults.displayName(), "Plumbrook");
  // A build without a test page of its own requests none.
  EXPECT_EQ(defaults.networkTestURL(), "");
  EXPECT_EQ(loadText(defaults.toText().c_str()).networkTestURL(), "");
  const GameSettings back = loadText(changed.toText().c_str());
  EXPECT_EQ(back.analyticsKey(true), changed.analyticsKey(true));
  EXPECT_EQ(back.storeAppId(), changed.storeAppId());
  EXPECT_EQ(back.networkTestURL(), changed.networkTestURL());
  EXPECT_EQ(back.displayName(), "Topple Town");

  // Each row breaks one rule, such as lower-case letters in a key, a path after the host name, a
  // file scheme, a tab inside the name or a name of 65 bytes, one over the limit.
  const struct {
    const char* text;
    const char* problem;
  } damaged[] = {
      {"analytics_key = abcdefghij0123456789\n", "analytics_key is not 20 upper-case letters and digits"},
      {"analytics_key_lite = ABC\n", "analytics_key_lite is not 20 upper-case letters and digits"},
      {"store_host = evil.example/x?y\n", "store_host is not a host name"},
      {"store_app_id = 12a\n", "store_app_id is not a number of at most 9 digits"},
      {"store_app_id = 12345678901\n", "store_app_id is not a number of at most 9 digits"},
      {"network_test_url = file:///etc/passwd\n", "network_test_url is not an http or https address"},
      {"display_name = \n", "display_name is not one line of at most 64 bytes"},
      {"display_name = Tab\there\n", "display_name is not one line of at most 64 bytes"},
      {"display_name = 12345678901234567890123456789012345678901234567890123456789012345\n",
       "display_name is not one line of at most 64 bytes"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.text);
    const std::string message = iotest::messageOf<io::IOException>([&] { loadText(c.text); });
    EXPECT_EQ("Damaged settings file " + file + ": " + c.problem, message);
  }
}

}  // namespace
