/*
 * Feeds a table of environments to host::preferredLanguages and compares each answer with the list
 * expected for it. The rows fix the order of precedence: LANGUAGE first unless the locale itself
 * is C, then LC_ALL, LC_MESSAGES and LANG, and English when none of them names a language.
 */
#include <host/Locale.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  // A null pointer stands for a variable that is not set.
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  std::vector<std::string> expected;
};

TEST(LocaleTest, PreferredLanguagesFromTheLocaleVariables) {
  // Entries that come to the same language are listed once: of zh_CN:zh_TW:zh_HK:zh the first two
  // give zh-Hans and zh-Hant, the others add nothing.
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr, nullptr, {"en"}},
      {nullptr, nullptr, nullptr, "fi_FI.UTF-8", {"fi"}},
      {nullptr, nullptr, "de_DE@euro", "fi_FI.UTF-8", {"de"}},
      {nullptr, "fr_CA.UTF-8", "de_DE", "fi_FI", {"fr"}},
      {nullptr, "", "", "sv_SE", {"sv"}},  // empty variables count as unset
      {"pt_PT:pt_BR:en_GB:en_US", nullptr, nullptr, "pt_PT.UTF-8", {"pt-PT", "pt", "en-GB", "en"}},
      {"zh_CN:zh_TW:zh_HK:zh", nullptr, nullptr, "zh_CN.UTF-8", {"zh-Hans", "zh-Hant"}},
      {"zh_Hant_TW", nullptr, nullptr, "en_US", {"zh-Hant"}},
      {"fi:sv", nullptr, nullptr, "C", {"en"}},  // the C locale ignores LANGUAGE
      {"fi::C:sv", nullptr, nullptr, "en_US", {"fi", "sv"}},
      {nullptr, nullptr, nullptr, "POSIX", {"en"}},
      {"ja", "ko_KR", nullptr, nullptr, {"ja"}},
  };
  for (const Case& c : cases) {
    host::LocaleEnvironment environment;
    environment.language = c.language;
    environment.lcAll = c.lcAll;
    environment.lcMessages = c.lcMessages;
    environment.lang = c.lang;
    EXPECT_EQ(host::preferredLanguages(environment), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
