#ifndef HOST_LOCALE_H
#define HOST_LOCALE_H

#include <string>
#include <vector>

namespace host {

// The locale variables as the C library reads them; null for an unset variable.
struct LocaleEnvironment {
  const char* language = nullptr;    // LANGUAGE: a ':'-separated list of preferences
  const char* lcAll = nullptr;       // LC_ALL
  const char* lcMessages = nullptr;  // LC_MESSAGES
  const char* lang = nullptr;        // LANG

  static LocaleEnvironment current();
};

// The user's preferred languages, most preferred first, as the phone names them: a language
// code ("en", "fi"), with a script for Chinese ("zh-Hans", "zh-Hant") and a region only for the
// variants the phone lists separately ("pt-PT", "en-GB"). The locale in force is LC_ALL, else
// LC_MESSAGES, else LANG; LANGUAGE, when set and that locale is not "C" or "POSIX", lists the
// preferences. Without any, the answer is "en".
std::vector<std::string> preferredLanguages(
    const LocaleEnvironment& environment = LocaleEnvironment::current());

}  // namespace host

#endif
