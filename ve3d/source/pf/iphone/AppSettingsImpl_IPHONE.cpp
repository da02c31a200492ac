/*
 * Reads settings by key from the platform's standard user defaults. AppSettings forwards each
 * query to AppSettingsImpl, which keeps no data of its own, so separate instances read the same
 * store. The value getters read directly, while the type checks synchronize the defaults first.
 */
#include <pf/common/AppSettings.h>

#include <host/UserDefaults.h>

namespace pf {

class AppSettingsImpl : public lang::Object {
 public:
  bool getBoolean(const lang::String& key) const { return defaults().boolForKey(key.c_str()); }
  // Holds for a stored value of any type, so it tells a key that is present from an absent one.
  bool isBoolean(const lang::String& key) const {
    return synchronizedTypeOf(key) != host::UserDefaults::NONE;
  }
  lang::String getString(const lang::String& key) const {
    return defaults().stringForKey(key.c_str()).c_str();
  }
  bool isString(const lang::String& key) const {
    return synchronizedTypeOf(key) == host::UserDefaults::STRING;
  }

 private:
  static host::UserDefaults& defaults() { return host::UserDefaults::standard(); }

  static host::UserDefaults::Type synchronizedTypeOf(const lang::String& key) {
    defaults().synchronize();
    return defaults().typeOf(key.c_str());
  }
};

AppSettings::AppSettings() : m_impl(new AppSettingsImpl) {}

AppSettings::~AppSettings() = default;

bool AppSettings::getBoolean(const lang::String& key) const {
  return m_impl->getBoolean(key);
}

bool AppSettings::isBoolean(const lang::String& key) const {
  return m_impl->isBoolean(key);
}

lang::String AppSettings::getString(const lang::String& key) const {
  return m_impl->getString(key);
}

bool AppSettings::isString(const lang::String& key) const {
  return m_impl->isString(key);
}

}  // namespace pf
