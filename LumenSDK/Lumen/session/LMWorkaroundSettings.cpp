/*
 * Keeps numbered settings in a map that never stores a null, so the presence of an entry alone
 * means the number is set.
 */
#include "LMWorkaroundSettings.h"

void LMWorkaroundSettings::set(int number, const host::Value& value) {
  if (value.isNull())
    m_values.erase(number);
  else
    m_values[number] = value;
}

const host::Value& LMWorkaroundSettings::valueFor(int number) const {
  // Static because a reference to it is returned.
  static const host::Value unset;
  const auto entry = m_values.find(number);
  return entry == m_values.end() ? unset : entry->second;
}

bool LMWorkaroundSettings::isString(int number, const char* text) const {
  const std::string* value = valueFor(number).string();
  return value && *value == text;
}
