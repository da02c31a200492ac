#ifndef LMSERVERDATALIST_H
#define LMSERVERDATALIST_H

#include "LMAbstractServerData.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Server data objects in the order they were added, with an ordered index of their URLs, so that
// whether a URL is listed and which objects lie under a URL are answered without a walk over the
// list. Objects keep their URLs as a rule; when a listed object is renamed anyway (a redirected
// page takes its final URL), the index is built again on its next use.
// Main thread only.
class LMServerDataList {
 public:
  LMServerDataList() = default;
  ~LMServerDataList() { clear(); }
  LMServerDataList(const LMServerDataList&) = delete;
  LMServerDataList& operator=(const LMServerDataList&) = delete;

  const std::vector<LMServerDataPtr>& items() const { return m_items; }
  bool empty() const { return m_items.empty(); }
  size_t size() const { return m_items.size(); }
  std::vector<LMServerDataPtr>::const_iterator begin() const { return m_items.begin(); }
  std::vector<LMServerDataPtr>::const_iterator end() const { return m_items.end(); }

  void add(const LMServerDataPtr& data);
  // Adds data unless this very object is listed.
  void addOnce(const LMServerDataPtr& data);
  bool contains(const std::string& url) const;
  bool contains(const LMServerDataPtr& data) const;
  // The first listed object of the URL; null when there is none.
  LMServerDataPtr find(const std::string& url) const;

  // Whether url is prefix or lies under it: its query, fragment or sub-paths. A prefix that ends
  // inside a name covers no longer name ("page/p1" does not cover "page/p10").
  static bool urlIsUnder(const std::string& url, const std::string& prefix);
  // Removes every object whose URL is urlPrefix or lies under it; answers them in list order.
  std::vector<LMServerDataPtr> removeUnder(const std::string& urlPrefix);
  // Removes every object picks chooses; answers them in list order.
  template <class Picker>
  std::vector<LMServerDataPtr> removeIf(Picker picks);
  void clear();

  // Stable-sorts by before, unless the list is in order already.
  template <class Before>
  void sort(Before before);

 private:
  // Makes the index match the objects' URLs when any listed object was renamed since it was built.
  void refreshIndex() const;
  void indexUrl(const std::string& url) const { ++m_urlCounts[url]; }
  void unindexUrl(const std::string& url);
  // Takes removed objects out of the index; answers them.
  std::vector<LMServerDataPtr> unlisted(std::vector<LMServerDataPtr> removed);

  std::vector<LMServerDataPtr> m_items;
  mutable std::map<std::string, size_t> m_urlCounts;  // listed objects by URL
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
