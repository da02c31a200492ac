#ifndef PF_COMMON_LOCALE_H
#define PF_COMMON_LOCALE_H

#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class LocaleImpl;

// The user's preferred languages as locale codes.
class Locale : public lang::Object {
 public:
  Locale();
  ~Locale() override;

  // Most preferred first: a two-letter language doubles as its region ("en" gives "en_EN"),
  // '-' becomes '_', and Chinese scripts become regions ("zh-Hans" gives "zh_CN", "zh-Hant"
  // gives "zh_TW").
  lang::Array<lang::String> getPreferedLanguages();

  // The locale code of one preferred language, as above.
  static lang::String localeCode(const lang::String& language);

 private:
  lang::Ptr<LocaleImpl> m_impl;
};

}  // namespace pf

#endif
