#ifndef LMSTOREDDICTIONARY_H
#define LMSTOREDDICTIONARY_H

#include "LMClientPart.h"

#include <host/Value.h>

#include <string>

class LMDataStore;

// A dictionary the posting buffers keep under its own key of the data store: loaded from the
// store, put back whole, and saved with the store's file by its owner.
class LMStoredDictionary {
 public:
  LMStoredDictionary(LMPartHandle<LMDataStore> store, const char* dataStoreKey)
      : m_store(store), m_key(dataStoreKey) {}

  // The store's value when it is a dictionary, else an empty one.
  void loadFromStore();
  // Puts the dictionary into the store; the store's file is the caller's to write.
  void putInStore() const;

  // Null when there is no entry.
  const host::Value& operator[](const std::string& id) const { return host::Value::lookup(m_values, id); }
  bool contains(const std::string& id) const { return m_values.count(id) != 0; }
  void set(const std::string& id, host::Value value) { m_values[id] = std::move(value); }
  void erase(const std::string& id) { m_values.erase(id); }
  void clear() { m_values.clear(); }
  const host::Dictionary& values() const { return m_values; }

 private:
  const LMPartHandle<LMDataStore> m_store;
  const char* m_key;
  host::Dictionary m_values;
};

#endif
