/*
 * Turns the host's preferred languages, in the order it lists them, into locale codes with an
 * underscore.
 */
#include <pf/common/Locale.h>

#include <host/Locale.h>

namespace pf {

class LocaleImpl : public lang::Object {
 public:
  lang::Array<lang::String> getPreferedLanguages() {
    lang::Array<lang::String> codes;
    for (const std::string& language : host::preferredLanguages())
      codes.add(Locale::localeCode(language.c_str()));
    return codes;
  }
};

Locale::Locale() : m_impl(new LocaleImpl) {}

Locale::~Locale() = default;

lang::Array<lang::String> Locale::getPreferedLanguages() {
  return m_impl->getPreferedLanguages();
}

// A bare two-letter code serves as its own region, so "fr" gives "fr_FR"; "pt-BR" gives "pt_BR".
// The Chinese script tags match on the whole code.
lang::String Locale::localeCode(const lang::String& language) {
  if (language.length() == 2) return language.toLowerCase() + "_" + language.toUpperCase();
  const lang::String code = language.replace('-', '_');
  if (code == "zh_Hans") return "zh_CN";
  if (code == "zh_Hant") return "zh_TW";
  return code;
}

}  // namespace pf
