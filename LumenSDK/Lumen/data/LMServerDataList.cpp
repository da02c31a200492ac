#include "LMServerDataList.h"

#include <iterator>

namespace {

// The URLs of one service share their beginnings and differ at their ends: compared from the end,
// most of them differ at the first character looked at.
bool beginsWith(const std::string& url, const std::string& start) {
  return url.size() >= start.size() &&
         std::equal(start.rbegin(), start.rend(), std::make_reverse_iterator(url.begin() + start.size()));
}

// Looked at for every character of every URL listed: a switch, not a search of a string.
bool isBoundary(char c) {
  switch (c) {
    case '/':
    case '?':
    case '#':
    case '&':
    case '=':
      return true;
    default:
      return false;
  }
}

// FNV-1a, taken a character at a time so that every beginning of a URL is hashed in one pass.
constexpr uint64_t HASH_START = 14695981039346656037ull;
uint64_t hashed(uint64_t hash, char c) {
  return (hash ^ uint8_t(c)) * 1099511628211ull;
}

// Calls each(hash) for every beginning of url that a boundary character follows.
template <class Each>
void forEachBeginning(const std::string& url, Each each) {
  uint64_t hash = HASH_START;
  for (char c : url) {
    if (isBoundary(c)) each(hash);
    hash = hashed(hash, c);
  }
}

}  // namespace

void LMServerDataList::add(const LMServerDataPtr& data) {
  refreshIndex();
  m_items.push_back(data);
  ++data->m_listings.count;
  indexUrl(data->_url());
}

void LMServerDataList::addOnce(const LMServerDataPtr& data) {
  if (!contains(data)) add(data);
}

bool LMServerDataList::contains(const std::string& url) const {
  refreshIndex();
  return m_urlCounts.count(url) != 0;
}

// An object on no list is on none of them; a listed one is looked for from the front, where the
// objects a caller has just picked from the list lie.
bool LMServerDataList::contains(const LMServerDataPtr& data) const {
  return data->m_listings.count != 0 && std::find(m_items.begin(), m_items.end(), data) != m_items.end();
}

// The only object of a URL is most often one of the last added, so it is looked for from the end.
LMServerDataPtr LMServerDataList::find(const std::string& url) const {
  refreshIndex();
  const auto counted = m_urlCounts.find(url);
  if (counted == m_urlCounts.end()) return nullptr;
  const auto named = [&url](const LMServerDataPtr& data) {
    return data->_url().size() == url.size() && beginsWith(data->_url(), url);
  };
  if (counted->second == 1) return *std::find_if(m_items.rbegin(), m_items.rend(), named);
  return *std::find_if(m_items.begin(), m_items.end(), named);
}

bool LMServerDataList::urlIsUnder(const std::string& url, const std::string& prefix) {
  if (!beginsWith(url, prefix)) return false;
  if (url.size() == prefix.size() || prefix.empty()) return true;
  return isBoundary(prefix.back()) || isBoundary(url[prefix.size()]);
}

// A URL under a longer prefix is the prefix itself, or has the prefix as a beginning that a
// boundary follows (the prefix's own last one, or the URL's next character). A hash that matches
// by chance only costs the walk.
bool LMServerDataList::mayHoldUnder(const std::string& prefix) const {
  if (prefix.empty()) return !m_items.empty();
  if (m_urlCounts.count(prefix)) return true;
  const size_t beginning = isBoundary(prefix.back()) ? prefix.size() - 1 : prefix.size();
  uint64_t hash = HASH_START;
  for (size_t i = 0; i < beginning; ++i) hash = hashed(hash, prefix[i]);
  return m_beginningCounts.count(hash) != 0;
}

std::vector<LMServerDataPtr> LMServerDataList::removeUnder(const std::string& urlPrefix) {
  refreshIndex();
  if (!mayHoldUnder(urlPrefix)) return {};
  return removeIf(
      [&urlPrefix](const LMAbstractServerData& data) { return urlIsUnder(data._url(), urlPrefix); });
}

// The object is looked for from the front, and only while its URL is still listed: the walk stops
// at its last listing, not at the end.
void LMServerDataList::remove(const LMAbstractServerData& data) {
  refreshIndex();
  const auto same = [&data](const LMServerDataPtr& listed) { return listed.get() == &data; };
  for (auto it = std::find_if(m_items.begin(), m_items.end(), same); it != m_items.end();
       it = std::find_if(it, m_items.end(), same)) {
    const bool urlStillListed = unlist(**it);
    it = m_items.erase(it);
    if (!urlStillListed) return;
  }
}

void LMServerDataList::clear() {
  for (const LMServerDataPtr& data : m_items) --data->m_listings.count;
  m_items.clear();
  m_urlCounts.clear();
  m_beginningCounts.clear();
}

void LMServerDataList::refreshIndex() const {
  const uint64_t renames = LMAbstractServerData::listedRenames();
  if (renames == m_indexedAtRename) return;
  m_urlCounts.clear();
  m_beginningCounts.clear();
  for (const LMServerDataPtr& data : m_items) indexUrl(data->_url());
  m_indexedAtRename = renames;
}

void LMServerDataList::indexUrl(const std::string& url) const {
  ++m_urlCounts[url];
  forEachBeginning(url, [this](uint64_t hash) { ++m_beginningCounts[hash]; });
}

bool LMServerDataList::unindexUrl(const std::string& url) {
  auto it = m_urlCounts.find(url);
  if (it == m_urlCounts.end()) return false;
  const bool stillListed = --it->second != 0;
  if (!stillListed) m_urlCounts.erase(it);
  forEachBeginning(url, [this](uint64_t hash) {
    auto counted = m_beginningCounts.find(hash);
    if (--counted->second == 0) m_beginningCounts.erase(counted);
  });
  return stillListed;
}

bool LMServerDataList::unlist(LMAbstractServerData& data) {
  --data.m_listings.count;
  return unindexUrl(data._url());
}

std::vector<LMServerDataPtr> LMServerDataList::unlisted(std::vector<LMServerDataPtr> removed) {
  for (const LMServerDataPtr& data : removed) unlist(*data);
  return removed;
}
