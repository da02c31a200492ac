#ifndef LMSERVERDATALIST_H
#define LMSERVERDATALIST_H

#include "LMAbstractServerData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Server data objects in the order they were added, with hashed indexes of their URLs and of the
// beginnings of their URLs that a boundary character follows, so that whether a URL is listed and
// whether anything lies under a URL are answered without a walk over the list. A caller that looks
// one URL up in several lists hashes it once, as a Url, and hands that to each. Objects keep their
// URLs as a rule; when a listed object is renamed anyway (a redirected page takes its final URL),
// the indexes are built again on their next use.
// The objects lie in a deque: the fetch queue gives up its started objects, which sit at its front,
// and a deque closes a gap there without moving the rest.
// Main thread only.
class LMServerDataList {
 public:
  using Items = std::deque<LMServerDataPtr>;

  // A URL with its hashes, worked out once for lookups in any list. It refers to the text, which
  // must stay as it is while the Url is used.
  class Url {
   public:
    explicit Url(const std::string& text);
    const std::string& text() const { return m_text; }
    // Whether this is a Url of text: the very string, or an equal one.
    bool isOf(const std::string& text) const { return &m_text == &text || m_text == text; }

   private:
    friend class LMServerDataList;
    // The hashes of the text's beginnings that a boundary character follows, as far as there is
    // room for them, and the hash of what lies under the text has as a beginning (the text without
    // a trailing boundary character). One pass works them all out, on first use: filing the URL
    // in an index of beginnings and looking for what lies under it both need them.
    struct Beginnings {
      static constexpr size_t KEPT = 16;  // more than the URLs of the service have
      // Declared, so that the class counts as default-constructible before LMServerDataList is
      // complete (clang asks while instantiating the optional below, and keeps the answer).
      Beginnings() {}
      uint64_t hashes[KEPT];
      size_t count = 0;  // counted beyond KEPT: then the hashes are not all there
      uint64_t underHash = 0;

      bool complete() const { return count <= KEPT; }
    };
    const Beginnings& beginnings() const;
    // The text and the kept beginnings of the Url whose beginnings were worked out last on this
    // thread, with where each ends (at its boundary character): a service's URLs share most of their
    // beginnings, which the next Url takes from there rather than hashing them again.
    struct LastHashed;
    void hashBeginnings(Beginnings& found) const;
    uint64_t beginningHash() const { return beginnings().underHash; }

    const std::string& m_text;
    size_t m_hash;
    mutable std::optional<Beginnings> m_beginnings;
  };

  // The indexes a list keeps: of its URLs always; of their beginnings unless what lies under a URL
  // is asked so seldom that a walk over the list then costs less than keeping the index.
  enum class Index { URLS, URLS_AND_BEGINNINGS };

  explicit LMServerDataList(Index index = Index::URLS_AND_BEGINNINGS)
      : m_indexesBeginnings(index == Index::URLS_AND_BEGINNINGS) {}
  ~LMServerDataList() { clear(); }
  LMServerDataList(const LMServerDataList&) = delete;
  LMServerDataList& operator=(const LMServerDataList&) = delete;

  const Items& items() const { return m_items; }
  bool empty() const { return m_items.empty(); }
  size_t size() const { return m_items.size(); }
  Items::const_iterator begin() const { return m_items.begin(); }
  Items::const_iterator end() const { return m_items.end(); }

  void add(const LMServerDataPtr& data) { add(data, Url(data->_url())); }
  // The same; url, when it is a Url of data's URL, spares hashing that URL again.
  void add(const LMServerDataPtr& data, const Url& url);
  // Adds data unless this very object is listed.
  void addOnce(const LMServerDataPtr& data);
  bool contains(const Url& url) const;
  bool contains(const std::string& url) const { return contains(Url(url)); }
  bool contains(const LMServerDataPtr& data) const;
  // The first listed object of the URL; null when there is none.
  LMServerDataPtr find(const Url& url) const;
  LMServerDataPtr find(const std::string& url) const { return find(Url(url)); }

  // Whether url is prefix or lies under it: its query, fragment or sub-paths. A prefix that ends
  // inside a name covers no longer name ("page/p1" does not cover "page/p10").
  static bool urlIsUnder(const std::string& url, const std::string& prefix);
  // Removes every object whose URL is urlPrefix or lies under it; answers them in list order.
  std::vector<LMServerDataPtr> removeUnder(const Url& urlPrefix);
  std::vector<LMServerDataPtr> removeUnder(const std::string& urlPrefix) {
    return removeUnder(Url(urlPrefix));
  }
  // Removes this very object, wherever it is listed.
  void remove(const LMAbstractServerData& data) { remove(data, Url(data._url())); }
  // The same; url, when it is a Url of data's URL, spares hashing that URL again.
  void remove(const LMAbstractServerData& data, const Url& url);
  // Removes every object picks chooses; answers them in list order.
  template <class Picker>
  std::vector<LMServerDataPtr> removeIf(Picker picks);
  void clear();

  // Stable-sorts by before, unless the list is in order already.
  template <class Before>
  void sort(Before before);

 private:
  // Makes the indexes match the objects' URLs when any listed object was renamed since they were
  // built. Asked before most uses of the indexes: the check stays inline, the rebuild does not.
  void refreshIndex() const {
    if (LMAbstractServerData::listedRenames() != m_indexedAtRename) rebuildIndex();
  }
  void rebuildIndex() const;
  // Files data, whose URL url is, in the indexes.
  void indexUrl(LMAbstractServerData& data, const Url& url) const;
  // Calls each(hash) for every beginning of url that a boundary character follows.
  template <class Each>
  static void forEachBeginning(const Url& url, Each each);
  // How many listings have url; a listed object of it in one when there are any.
  size_t listingsOf(const Url& url, LMAbstractServerData** one) const;
  // Whether some listed URL may lie under prefix: false means none does. Without the index of
  // beginnings, any listed URL may.
  bool mayHoldUnder(const Url& prefix) const;
  // Takes removed objects out of the index; answers them.
  std::vector<LMServerDataPtr> unlisted(std::vector<LMServerDataPtr> removed);

  // Takes one listing of data, whose URL url is, out of the indexes; answers whether another object
  // of its URL stays listed.
  bool unlist(LMAbstractServerData& data, const Url& url);

  // The nodes of a list's indexes, kept when freed for the next ones: the listings of the queue
  // and the caches come and go by the page, which the heap serves slower. Freed with the list.
  class SpareNodes {
   public:
    static constexpr size_t NODE_SIZE = 32;  // room for a hash table's link and a pair of words
    SpareNodes() = default;
    SpareNodes(const SpareNodes&) = delete;
    SpareNodes& operator=(const SpareNodes&) = delete;
    ~SpareNodes();
    void* take();
    void keep(void* node);

   private:
    struct Spare {
      Spare* next;
    };
    Spare* m_first = nullptr;
  };
  // Takes single nodes from a list's spares, and the hash tables' bucket arrays from the heap.
  template <class T>
  struct NodeAllocator {
    using value_type = T;
    static constexpr bool RECYCLED =
        sizeof(T) <= SpareNodes::NODE_SIZE && alignof(T) <= alignof(std::max_align_t);

    explicit NodeAllocator(SpareNodes& spares) : m_spares(&spares) {}
    template <class U>
    NodeAllocator(const NodeAllocator<U>& other) : m_spares(other.m_spares) {}
    T* allocate(size_t count) {
      return RECYCLED && count == 1 ? static_cast<T*>(m_spares->take()) : std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, size_t count) {
      if (RECYCLED && count == 1)
        m_spares->keep(pointer);
      else
        std::allocator<T>().deallocate(pointer, count);
    }
    template <class U>
    bool operator==(const NodeAllocator<U>& other) const {
      return m_spares == other.m_spares;
    }
    template <class U>
    bool operator!=(const NodeAllocator<U>& other) const {
      return m_spares != other.m_spares;
    }

    SpareNodes* m_spares;
  };
  using Listing = std::pair<const size_t, LMAbstractServerData*>;

  const bool m_indexesBeginnings;
  Items m_items;
  mutable SpareNodes m_spareNodes;  // made before the indexes and freed after them
  // Every listing by the hash of its object's URL, an object listed twice twice: the objects' own
  // URLs tell apart those whose hashes match.
  mutable std::unordered_multimap<size_t, LMAbstractServerData*, std::hash<size_t>, std::equal_to<size_t>,
                                  NodeAllocator<Listing>>
      m_listingsByUrl{NodeAllocator<Listing>(m_spareNodes)};
  // Listed URLs by the hash of each of their beginnings that a boundary character follows.
  mutable std::unordered_map<uint64_t, size_t> m_beginningCounts;
  mutable uint64_t m_indexedAtRename = LMAbstractServerData::listedRenames();
};

template <class Picker>
std::vector<LMServerDataPtr> LMServerDataList::removeIf(Picker picks) {
  refreshIndex();
  std::vector<LMServerDataPtr> removed;
  m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                               [&](const LMServerDataPtr& data) {
                                 if (!picks(*data)) return false;
                                 removed.push_back(data);
                                 return true;
                               }),
                m_items.end());
  return unlisted(std::move(removed));
}

template <class Before>
void LMServerDataList::sort(Before before) {
  if (!std::is_sorted(m_items.begin(), m_items.end(), before))
    std::stable_sort(m_items.begin(), m_items.end(), before);
}

#endif
