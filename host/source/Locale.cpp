/*
 * Works out the user's languages, in order of preference, from the locale environment variables.
 * LocaleEnvironment::current captures the variables, and preferredLanguages works only on what it
 * is handed, so it can be given other values. It picks the locale in force, splits the list,
 * shortens each entry to a tag and drops repeats.
 */
#include <host/Locale.h>

#include <algorithm>
#include <cstdlib>

namespace host {

namespace {

bool isSet(const char* value) {
  return value && *value;
}

bool isPlainC(const std::string& locale) {
  return locale.empty() || locale == "C" || locale == "POSIX";
}

// Empty pieces are kept: "de::fr" gives "de", "" and "fr". languageTag later turns the empty ones
// into "", which is skipped.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    pieces.push_back(text.substr(start, end - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

bool isOneOf(const std::string& value, std::initializer_list<const char*> options) {
  return std::any_of(options.begin(), options.end(), [&](const char* o) { return value == o; });
}

// "zh_TW.UTF-8@modifier" -> "zh-Hant"; "" for "C", "POSIX" and empty entries.
std::string languageTag(const std::string& locale) {
  // With neither character present, find_first_of gives npos and substr keeps the whole name.
  const std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (isPlainC(name)) return "";
  const size_t underscore = name.find_first_of("_-");
  const std::string language = name.substr(0, underscore);
  const std::string qualifier = underscore == std::string::npos ? "" : name.substr(underscore + 1);
  if (language == "zh")
    return isOneOf(qualifier, {"TW", "HK", "MO"}) || qualifier.rfind("Hant", 0) == 0 ? "zh-Hant" : "zh-Hans";
  // Other regions are dropped: "pt_BR" becomes "pt", while "en_GB" becomes "en-GB".
  if ((language == "pt" && qualifier == "PT") || (language == "en" && qualifier == "GB"))
    return language + "-" + qualifier;
  return language;
}

}  // namespace

LocaleEnvironment LocaleEnvironment::current() {
  // The fields hold getenv's own pointers, null when unset; a later change of the environment may
  // invalidate them.
  LocaleEnvironment environment;
  environment.language = getenv("LANGUAGE");
  environment.lcAll = getenv("LC_ALL");
  environment.lcMessages = getenv("LC_MESSAGES");
  environment.lang = getenv("LANG");
  return environment;
}

std::vector<std::string> preferredLanguages(const LocaleEnvironment& environment) {
  std::string locale;
  // The first variable that is set and not empty wins, so LC_ALL overrides the other two.
  for (const char* value : {environment.lcAll, environment.lcMessages, environment.lang}) {
    if (isSet(value)) {
      locale = value;
      break;
    }
  }
  // LANGUAGE counts only beside a real locale: with LANG=C and LANGUAGE=de the result is "en".
  const bool usesLanguageList = isSet(environment.language) && !isPlainC(locale);
  std::vector<std::string> result;
  for (const std::string& entry : usesLanguageList ? split(environment.language, ':') : split(locale, ':')) {
    const std::string tag = languageTag(entry);
    // "de_AT:de_DE:en_GB" gives "de", "en-GB": the first mention fixes the place.
    if (!tag.empty() && std::find(result.begin(), result.end(), tag) == result.end()) result.push_back(tag);
  }
  if (result.empty()) result.push_back("en");
  return result;
}

}  // namespace host
