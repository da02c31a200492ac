#include "LMServerDataList.h"

#include <cstring>
#include <iterator>

namespace {

// The URLs of one service share their beginnings and differ at their ends: compared from the end,
// most of them differ at the first character looked at.
bool beginsWith(const std::string& url, const std::string& start) {
  return url.size() >= start.size() &&
         std::equal(start.rbegin(), start.rend(), std::make_reverse_iterator(url.begin() + start.size()));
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

bool LMServerDataList::contains(const LMServerDataPtr& data) const {
  return contains(data->_url()) && std::find(m_items.begin(), m_items.end(), data) != m_items.end();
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
  static const char* const BOUNDARIES = "/?#&=";
  if (!beginsWith(url, prefix)) return false;
  if (url.size() == prefix.size() || prefix.empty()) return true;
  return std::strchr(BOUNDARIES, prefix.back()) || std::strchr(BOUNDARIES, url[prefix.size()]);
}

std::vector<LMServerDataPtr> LMServerDataList::removeUnder(const std::string& urlPrefix) {
  refreshIndex();
  // The URLs that begin with the prefix follow it in the index, one block.
  bool any = false;
  for (auto it = m_urlCounts.lower_bound(urlPrefix); it != m_urlCounts.end() && !any; ++it) {
    if (it->first.compare(0, urlPrefix.size(), urlPrefix) != 0) break;
    any = urlIsUnder(it->first, urlPrefix);
  }
  if (!any) return {};
  return removeIf(
      [&urlPrefix](const LMAbstractServerData& data) { return urlIsUnder(data._url(), urlPrefix); });
}

void LMServerDataList::clear() {
  for (const LMServerDataPtr& data : m_items) --data->m_listings.count;
  m_items.clear();
  m_urlCounts.clear();
}

void LMServerDataList::refreshIndex() const {
  const uint64_t renames = LMAbstractServerData::listedRenames();
  if (renames == m_indexedAtRename) return;
  m_urlCounts.clear();
  for (const LMServerDataPtr& data : m_items) indexUrl(data->_url());
  m_indexedAtRename = renames;
}

void LMServerDataList::unindexUrl(const std::string& url) {
  auto it = m_urlCounts.find(url);
  if (it != m_urlCounts.end() && --it->second == 0) m_urlCounts.erase(it);
}

std::vector<LMServerDataPtr> LMServerDataList::unlisted(std::vector<LMServerDataPtr> removed) {
  for (const LMServerDataPtr& data : removed) {
    --data->m_listings.count;
    unindexUrl(data->_url());
  }
  return removed;
}
