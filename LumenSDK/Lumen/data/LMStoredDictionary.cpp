#include "LMStoredDictionary.h"

#include "LMDataStore.h"

void LMStoredDictionary::loadFromStore() {
  const host::Value stored = LMDataStore::sharedInstance()->valueForKey(m_key);
  m_values = stored.dictionary() ? *stored.dictionary() : host::Dictionary();
}

void LMStoredDictionary::putInStore() const {
  LMDataStore::sharedInstance()->setValue(m_key, m_values);
}
