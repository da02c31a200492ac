#ifndef LANG_HASHTABLE_H
#define LANG_HASHTABLE_H

#include <lang/Hash.h>
#include <lang/Object.h>
#include <lang/OutOfMemoryException.h>
#include <new>
#include <utility>

namespace lang {

// Next table capacity after n: a prime close to a power of two, odd numbers beyond the list.
int Hashtable_getLargerInt(int n);

// One slot of a bucket chain. Bucket heads live inside the table; overflow pairs are linked behind
// them. A pair whose used flag is clear is a free slot that insertions reuse.
template <class K, class V>
struct HashtablePair {
  K key{};
  V value{};
  HashtablePair* next = nullptr;
  bool used = false;
};

// Visits the used pairs of a table: bucket 0 to capacity - 1, in each the head and then its chain.
// Pair is HashtablePair<K, V> or its const form.
template <class Pair>
class HashtableIterator {
 public:
  HashtableIterator(Pair* table, int capacity, int bucket)
      : m_table(table), m_capacity(capacity), m_bucket(bucket), m_pair(headOf(bucket)) {
    skipFreePairs();
  }

  Pair& operator*() const { return *m_pair; }
  Pair* operator->() const { return m_pair; }

  HashtableIterator& operator++() {
    step();
    skipFreePairs();
    return *this;
  }

  bool operator==(const HashtableIterator& other) const { return m_pair == other.m_pair; }
  bool operator!=(const HashtableIterator& other) const { return m_pair != other.m_pair; }

 private:
  Pair* m_table;
  int m_capacity;
  int m_bucket;
  Pair* m_pair;  // null at the end

  Pair* headOf(int bucket) const { return bucket < m_capacity ? &m_table[bucket] : nullptr; }

  void step() { m_pair = m_pair->next ? m_pair->next : headOf(++m_bucket); }

  void skipFreePairs() {
    while (m_pair && !m_pair->used) step();
  }
};

// Chained hash map with a default value, keyed by anything H hashes and == compares.
// Iterators and references to values stay valid until the next operator[], remove or clear.
template <class K, class V, class H = Hash<K>>
class Hashtable : public Object {
 public:
  typedef HashtablePair<K, V> Pair;
  typedef HashtableIterator<Pair> Iterator;
  typedef HashtableIterator<const Pair> ConstIterator;

  Hashtable()
      : m_capacity(0),
        m_table(nullptr),
        m_loadFactor(0.75f),
        m_entries(0),
        m_growLimit(0),
        m_defaultValue(),
        m_overflowCount(0) {}
  Hashtable(const Hashtable& other) : Hashtable() { *this = other; }
  ~Hashtable() override { freePairs(); }

  // Replaces the contents with a deep copy; chain order may differ from other's.
  Hashtable& operator=(const Hashtable& other) {
    if (this == &other) return *this;
    freePairs();
    resetFields();
    if (other.m_entries == 0) return *this;
    m_table = allocateTable(other.m_capacity);
    m_capacity = other.m_capacity;
    m_loadFactor = other.m_loadFactor;
    m_entries = other.m_entries;
    m_growLimit = other.m_growLimit;
    m_defaultValue = other.m_defaultValue;
    for (const Pair& source : other) {
      Pair& pair = preparePair(source.key);
      pair.value = source.value;
      pair.used = true;
    }
    return *this;
  }

  // The value of key, inserted with the default value when missing. The growth test comes first,
  // so it may rehash even when key is already held.
  V& operator[](const K& key) {
    if (m_entries + 1 >= m_growLimit) grow();
    Pair& pair = preparePair(key);
    if (!pair.used) {
      pair.used = true;
      ++m_entries;
    }
    return pair.value;
  }

  // The value of key, or the default value when missing; never inserts.
  const V& get(const K& key) const {
    const Pair* pair = findPair(key);
    return pair ? pair->value : m_defaultValue;
  }

  bool containsKey(const K& key) const { return findPair(key) != nullptr; }

  // A bucket head stays in place as a free pair; an overflow pair is unlinked and freed.
  void remove(const K& key) {
    if (m_capacity == 0) return;
    Pair* head = &headOf(key);
    for (Pair *prev = nullptr, *pair = head; pair; prev = pair, pair = pair->next) {
      if (pair->used && pair->key == key) {
        clearPair(*pair);
        if (pair != head) {
          prev->next = pair->next;
          delete pair;
        }
        return;
      }
    }
  }

  // Drops every entry but keeps the table and all pairs for reuse.
  void clear() {
    forEachPair([this](Pair* pair, bool) {
      if (pair->used) clearPair(*pair);
    });
  }

  int size() const { return m_entries; }
  bool isEmpty() const { return m_entries == 0; }
  int capacity() const { return m_capacity; }
  // Overflow pairs allocated since the last growth.
  int overflowCount() const { return m_overflowCount; }

  Iterator begin() { return Iterator(m_table, m_capacity, 0); }
  Iterator end() { return Iterator(m_table, m_capacity, m_capacity); }
  ConstIterator begin() const { return ConstIterator(m_table, m_capacity, 0); }
  ConstIterator end() const { return ConstIterator(m_table, m_capacity, m_capacity); }

 private:
  int m_capacity;
  Pair* m_table;
  float m_loadFactor;
  int m_entries;
  int m_growLimit;
  V m_defaultValue;
  int m_overflowCount;

  // Needs a table: the capacity must not be 0.
  Pair& headOf(const K& key) const { return m_table[(H()(key) & 0x7FFFFFFF) % m_capacity]; }

  // Walks the chain from head: answers the used pair holding key, or null with lastFree set to the
  // last free pair met (null when none).
  static Pair* searchChain(Pair& head, const K& key, Pair*& lastFree) {
    lastFree = nullptr;
    for (Pair* pair = &head; pair; pair = pair->next) {
      if (!pair->used)
        lastFree = pair;
      else if (pair->key == key)
        return pair;
    }
    return nullptr;
  }

  const Pair* findPair(const K& key) const {
    Pair* unusedFree;
    return m_capacity == 0 ? nullptr : searchChain(headOf(key), key, unusedFree);
  }

  // The pair holding key or, when missing, a free pair (reused or newly linked behind the head)
  // given key and the default value but not yet marked used.
  Pair& preparePair(const K& key) {
    Pair* free;
    Pair& head = headOf(key);
    if (Pair* found = searchChain(head, key, free)) return *found;
    if (!free) free = linkOverflowPair(head);
    free->key = key;
    free->value = m_defaultValue;
    return *free;
  }

  Pair* linkOverflowPair(Pair& head) {
    Pair* pair = new (std::nothrow) Pair;
    if (!pair) throw_OutOfMemoryException();
    ++m_overflowCount;
    pair->next = head.next;
    head.next = pair;
    return pair;
  }

  static Pair* allocateTable(int capacity) {
    Pair* table = new (std::nothrow) Pair[capacity];
    if (!table) throw_OutOfMemoryException();
    return table;
  }

  void clearPair(Pair& pair) {
    pair.used = false;
    pair.key = K();
    pair.value = V();
    --m_entries;
  }

  // Calls visit(pair, isOverflow) for every pair, free or used, in iteration order. The next link
  // is read first, so visit may free an overflow pair.
  template <class Visit>
  void forEachPair(Visit visit) {
    for (int bucket = 0; bucket < m_capacity; ++bucket) {
      Pair* pair = &m_table[bucket];
      for (bool overflow = false; pair; overflow = true) {
        Pair* next = pair->next;
        visit(pair, overflow);
        pair = next;
      }
    }
  }

  void freePairs() {
    forEachPair([](Pair* pair, bool overflow) {
      if (overflow) delete pair;
    });
    delete[] m_table;
  }

  void resetFields() {
    m_capacity = 0;
    m_table = nullptr;
    m_loadFactor = 0.75f;
    m_entries = 0;
    m_growLimit = 0;
    m_defaultValue = V();
    m_overflowCount = 0;
  }

  // Rehashes every used pair into the next capacity; the entry count stays.
  void grow() {
    int capacity = Hashtable_getLargerInt(m_capacity);
    Pair* table = allocateTable(capacity);
    Hashtable old;  // takes the old pairs, freeing them when the rehash is done
    old.m_table = m_table;
    old.m_capacity = m_capacity;
    m_table = table;
    m_capacity = capacity;
    m_overflowCount = 0;
    old.forEachPair([this](Pair* source, bool) {
      if (!source->used) return;
      Pair& pair = preparePair(source->key);
      pair.value = std::move(source->value);
      pair.used = true;
    });
    m_growLimit = static_cast<int>(static_cast<float>(capacity) * m_loadFactor);
  }
};

}  // namespace lang

#endif
