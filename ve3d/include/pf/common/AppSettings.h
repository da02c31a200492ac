#ifndef PF_COMMON_APPSETTINGS_H
#define PF_COMMON_APPSETTINGS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class AppSettingsImpl;

// Typed reads of the user's settings (the user defaults); nothing here writes them.
class AppSettings : public lang::Object {
 public:
  AppSettings();
  ~AppSettings() override;

  // false when absent.
  bool getBoolean(const lang::String& key) const;
  // After taking in the stored settings: whether any value is stored under key, so that an
  // absent setting can be told from one set to false.
  bool isBoolean(const lang::String& key) const;
  // "" when absent.
  lang::String getString(const lang::String& key) const;
  // After taking in the stored settings: whether key holds a text.
  bool isString(const lang::String& key) const;

 private:
  lang::Ptr<AppSettingsImpl> m_impl;
};

}  // namespace pf

#endif
