#include "LMServerDataList.h"

#include <cstring>
#include <iterator>
#include <new>

namespace {

// The URLs of one service share their beginnings and differ at their ends: compared from the end,
// most of them differ at the first character looked at.
bool beginsWith(const std::string& url, const std::string& start) {
  return url.size() >= start.size() &&
         std::equal(start.rbegin(), start.rend(), std::make_reverse_iterator(url.begin() + start.size()));
}

// Looked at for every character of every URL listed: one look in a table, not a search of a string.
struct BoundaryTable {
  bool isBoundary[256] = {};
  constexpr BoundaryTable() {
    for (char c : {'/', '?', '#', '&', '='}) isBoundary[uint8_t(c)] = true;
  }
};
constexpr BoundaryTable BOUNDARIES;
bool isBoundary(char c) {
  return BOUNDARIES.isBoundary[uint8_t(c)];
}

// FNV-1a, taken a character at a time so that every beginning of a URL is hashed in one pass.
constexpr uint64_t HASH_START = 14695981039346656037ull;
uint64_t hashed(uint64_t hash, char c) {
  return (hash ^ uint8_t(c)) * 1099511628211ull;
}

// How many characters a and b share at their beginning; compared a word at a time.
size_t sharedLength(const std::string& a, const std::string& b) {
  const size_t length = std::min(a.size(), b.size());
  size_t same = 0;
  for (uint64_t x, y; same + sizeof x <= length; same += sizeof x) {
    std::memcpy(&x, a.data() + same, sizeof x);
    std::memcpy(&y, b.data() + same, sizeof y);
    if (x != y) break;
  }
  while (same < length && a[same] == b[same]) ++same;
  return same;
}

// The index's hash of a whole URL.
size_t urlHash(const std::string& url) {
  return std::hash<std::string>()(url);
}

}  // namespace

LMServerDataList::Url::Url(const std::string& text) : m_text(text), m_hash(urlHash(text)) {}

struct LMServerDataList::Url::LastHashed {
  std::string text;
  size_t count = 0;  // of the beginnings below
  size_t ends[Beginnings::KEPT];
  uint64_t hashes[Beginnings::KEPT];

  // Gives found (and ends) the beginnings that other shares with text, their boundary characters
  // included; answers how many.
  size_t share(const std::string& other, Beginnings& found, size_t* foundEnds) const {
    const size_t shared = sharedLength(text, other);
    size_t taken = 0;
    while (taken < count && ends[taken] < shared) ++taken;
    std::copy(hashes, hashes + taken, found.hashes);
    std::copy(ends, ends + taken, foundEnds);
    return taken;
  }
  void remember(const std::string& other, const Beginnings& found, const size_t* foundEnds) {
    count = 0;  // until the text is copied
    text = other;
    count = std::min(found.count, Beginnings::KEPT);
    std::copy(found.hashes, found.hashes + count, hashes);
    std::copy(foundEnds, foundEnds + count, ends);
  }
};

const LMServerDataList::Url::Beginnings& LMServerDataList::Url::beginnings() const {
  if (!m_beginnings) hashBeginnings(m_beginnings.emplace());
  return *m_beginnings;
}

// The beginning under a trailing boundary character is the last one that a boundary follows. The
// beginnings that the text shares with the last text hashed are taken as they are; the hash goes on
// from the boundary character after them.
void LMServerDataList::Url::hashBeginnings(Beginnings& found) const {
  static thread_local LastHashed last;
  size_t ends[Beginnings::KEPT];
  size_t count = last.share(m_text, found, ends);
  size_t next = 0;  // the first character not hashed
  uint64_t hash = HASH_START;
  if (count > 0) {
    next = ends[count - 1];
    found.underHash = found.hashes[count - 1];
    hash = hashed(found.underHash, m_text[next++]);
  }
  for (; next < m_text.size(); ++next) {
    const char c = m_text[next];
    if (isBoundary(c)) {
      if (count < Beginnings::KEPT) {
        found.hashes[count] = hash;
        ends[count] = next;
      }
      ++count;
      found.underHash = hash;
    }
    hash = hashed(hash, c);
  }
  if (m_text.empty() || !isBoundary(m_text.back())) found.underHash = hash;
  found.count = count;
  last.remember(m_text, found, ends);
}

void LMServerDataList::add(const LMServerDataPtr& data, const Url& url) {
  if (!url.isOf(data->_url())) return add(data);
  refreshIndex();
  m_items.push_back(data);
  ++data->m_listings.count;
  indexUrl(*data, url);
}

void LMServerDataList::addOnce(const LMServerDataPtr& data) {
  if (!contains(data)) add(data);
}

bool LMServerDataList::contains(const Url& url) const {
  refreshIndex();
  return listingsOf(url, nullptr) != 0;
}

// An object on no list is on none of them; a listed one is looked for from the front, where the
// objects a caller has just picked from the list lie.
bool LMServerDataList::contains(const LMServerDataPtr& data) const {
  return data->m_listings.count != 0 && std::find(m_items.begin(), m_items.end(), data) != m_items.end();
}

// The index names the only object of a URL; among several the list's order tells the first.
LMServerDataPtr LMServerDataList::find(const Url& url) const {
  refreshIndex();
  LMAbstractServerData* one = nullptr;
  const size_t listings = listingsOf(url, &one);
  if (listings == 0) return nullptr;
  if (listings == 1) return one->shared_from_this();
  return *std::find_if(m_items.begin(), m_items.end(),
                       [&url](const LMServerDataPtr& data) { return data->_url() == url.text(); });
}

// An empty list (the permanent cache, most often) is answered before a hash table is looked at.
size_t LMServerDataList::listingsOf(const Url& url, LMAbstractServerData** one) const {
  if (m_listingsByUrl.empty()) return 0;
  size_t listings = 0;
  const auto [first, last] = m_listingsByUrl.equal_range(url.m_hash);
  for (auto it = first; it != last; ++it) {
    if (it->second->_url() != url.text()) continue;
    ++listings;
    if (one) *one = it->second;
  }
  return listings;
}

bool LMServerDataList::urlIsUnder(const std::string& url, const std::string& prefix) {
  if (!beginsWith(url, prefix)) return false;
  if (url.size() == prefix.size() || prefix.empty()) return true;
  return isBoundary(prefix.back()) || isBoundary(url[prefix.size()]);
}

// A URL under a longer prefix is the prefix itself, or has the prefix as a beginning that a
// boundary follows (the prefix's own last one, or the URL's next character). A hash that matches
// by chance only costs the walk.
bool LMServerDataList::mayHoldUnder(const Url& prefix) const {
  if (m_items.empty()) return false;
  if (prefix.text().empty() || !m_indexesBeginnings) return true;
  if (listingsOf(prefix, nullptr) != 0) return true;
  return m_beginningCounts.count(prefix.beginningHash()) != 0;
}

std::vector<LMServerDataPtr> LMServerDataList::removeUnder(const Url& urlPrefix) {
  refreshIndex();
  if (!mayHoldUnder(urlPrefix)) return {};
  const std::string& prefix = urlPrefix.text();
  return removeIf([&prefix](const LMAbstractServerData& data) { return urlIsUnder(data._url(), prefix); });
}

// The object is looked for from the front, and only while its URL is still listed: the walk stops
// at its last listing, not at the end.
void LMServerDataList::remove(const LMAbstractServerData& data, const Url& url) {
  if (!url.isOf(data._url())) return remove(data);
  refreshIndex();
  const auto same = [&data](const LMServerDataPtr& listed) { return listed.get() == &data; };
  for (auto it = std::find_if(m_items.begin(), m_items.end(), same); it != m_items.end();
       it = std::find_if(it, m_items.end(), same)) {
    const bool urlStillListed = unlist(**it, url);
    it = m_items.erase(it);
    if (!urlStillListed) return;
  }
}

void LMServerDataList::clear() {
  for (const LMServerDataPtr& data : m_items) --data->m_listings.count;
  m_items.clear();
  m_listingsByUrl.clear();
  m_beginningCounts.clear();
}

void LMServerDataList::rebuildIndex() const {
  m_listingsByUrl.clear();
  m_beginningCounts.clear();
  for (const LMServerDataPtr& data : m_items) indexUrl(*data, Url(data->_url()));
  m_indexedAtRename = LMAbstractServerData::listedRenames();
}

void LMServerDataList::indexUrl(LMAbstractServerData& data, const Url& url) const {
  m_listingsByUrl.emplace(url.m_hash, &data);
  if (m_indexesBeginnings) forEachBeginning(url, [this](uint64_t hash) { ++m_beginningCounts[hash]; });
}

// A URL with more beginnings than its Url keeps is hashed again: its beginnings are all needed.
template <class Each>
void LMServerDataList::forEachBeginning(const Url& url, Each each) {
  const Url::Beginnings& beginnings = url.beginnings();
  if (beginnings.complete()) {
    std::for_each(beginnings.hashes, beginnings.hashes + beginnings.count, each);
    return;
  }
  uint64_t hash = HASH_START;
  for (char c : url.text()) {
    if (isBoundary(c)) each(hash);
    hash = hashed(hash, c);
  }
}

// The walk that finds the object's listing also tells whether another listing of its URL stays,
// so that the index is not looked at twice.
bool LMServerDataList::unlist(LMAbstractServerData& data, const Url& url) {
  --data.m_listings.count;
  const auto [first, last] = m_listingsByUrl.equal_range(url.m_hash);
  auto listing = last;
  bool urlStillListed = false;
  for (auto it = first; it != last; ++it) {
    if (it->second == &data && listing == last)
      listing = it;
    else if (it->second->_url() == url.text())
      urlStillListed = true;
  }
  if (listing == last) return false;
  m_listingsByUrl.erase(listing);
  if (m_indexesBeginnings) {
    forEachBeginning(url, [this](uint64_t hash) {
      auto counted = m_beginningCounts.find(hash);
      if (--counted->second == 0) m_beginningCounts.erase(counted);
    });
  }
  return urlStillListed;
}

std::vector<LMServerDataPtr> LMServerDataList::unlisted(std::vector<LMServerDataPtr> removed) {
  for (const LMServerDataPtr& data : removed) unlist(*data, Url(data->_url()));
  return removed;
}

LMServerDataList::SpareNodes::~SpareNodes() {
  while (Spare* spare = m_first) {
    m_first = spare->next;
    ::operator delete(spare);
  }
}

void* LMServerDataList::SpareNodes::take() {
  Spare* spare = m_first;
  if (!spare) return ::operator new(NODE_SIZE);
  m_first = spare->next;
  return spare;
}

void LMServerDataList::SpareNodes::keep(void* node) {
  m_first = new (node) Spare{m_first};
}
