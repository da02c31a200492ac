/*
 * Copies a whole dictionary between memory and one key of the data store, replacing what was
 * there.
 */
#include "LMStoredDictionary.h"

#include "LMDataStore.h"

void LMStoredDictionary::loadFromStore() {
  const host::Value stored = m_store->valueForKey(m_key);
  m_values = stored.dictionary() ? *stored.dictionary() : host::Dictionary();
}

void LMStoredDictionary::putInStore() const {
  m_store->setValue(m_key, m_values);
}
