/*
 * Answers questions about a page's data dictionary and queues the pages and images it links to.
 * The readers step from the dictionary to a group, its items and one item, and a step that finds
 * nothing passes null on, so a malformed page reads as an empty one. Searches over the whole page
 * share one visitor that stops at the first true. The cache words are noted as bits when the
 * dictionary is set, not searched for on each question. The prefetch methods ask the fetch manager
 * what it knows of a URL before they create anything.
 */
#include "LMUIDescription.h"

#include "LMImageData.h"
#include "LMSessionLinks.h"

#include <iterator>

using host::Array;
using host::Value;

namespace {

// The pointer leads into the list itself, so it holds only until the list is changed.
const Value* at(const Array* list, int index) {
  return list && index >= 0 && size_t(index) < list->size() ? &(*list)[size_t(index)] : nullptr;
}

bool isActivateUiLink(const std::string& href) {
  return href == "lumen://activateui" || href == "lumen://activateuiasguest" ||
         href.find("lumen-activateui://") != std::string::npos ||
         href.find("lumen-activateuiasguest://") != std::string::npos;
}

// A decoded page's until a queue takes it: that of a page no queue asked for.
const int32_t DECODED_PRIORITY = 10000;

}  // namespace

LMUIDescription::LMUIDescription(std::string url, int32_t priority, int32_t subPriority, int32_t viewType) {
  set_url(std::move(url));
  set_fetchPriority(priority + subPriority);
  set_dataType(UI_DESCRIPTION);
  set_uiViewType(viewType);
}

LMUIDescription::LMUIDescription(host::Date timeStamp) : LMAbstractServerData(timeStamp) {
  set_fetchPriority(DECODED_PRIORITY);
  set_dataType(UI_DESCRIPTION);
  set_uiViewType(MAIN_SCREENS_PAGE);
}

void LMUIDescription::mainDataDictionaryChanged() {
  // In the order of CacheWord; each found by substring.
  static constexpr const char* WORDS[] = {"basedata",         "mutable",       "update_global_nav",
                                          "update_user_data", "switched_user", "no_cache"};
  // Cleared first, so that a new dictionary without "cache" keeps no bits of the one before it.
  m_dataNotes = 0;
  const std::string* cache = dataValue("cache").string();
  if (!cache) return;
  for (size_t word = 0; word < std::size(WORDS); ++word) {
    // Bit n stands for WORDS[n]: a "cache" of "mutable,no_cache" sets bits 1 and 5, so m_dataNotes
    // becomes 2 + 32 = 34.
    if (cache->find(WORDS[word]) != std::string::npos) m_dataNotes |= uint8_t(1u << word);
  }
}

int LMUIDescription::numberOfGroups() const {
  const Array* groups = dataValue("groups").array();
  return groups ? int(groups->size()) : 0;
}

Value LMUIDescription::titleForGroup(int group) const {
  const Value* found = at(dataValue("groups").array(), group);
  return found ? (*found)["title"] : Value();
}

const Array* LMUIDescription::items(int group) const {
  const Value* found = at(dataValue("groups").array(), group);
  return found ? (*found)["items"].array() : nullptr;
}

Array* LMUIDescription::items(int group) {
  // The cast lets both versions share one lookup; removeElementForItem and insertElement write
  // through the result.
  return const_cast<Array*>(static_cast<const LMUIDescription*>(this)->items(group));
}

int LMUIDescription::itemsInGroup(int group) const {
  const Array* list = items(group);
  return list ? int(list->size()) : 0;
}

Value LMUIDescription::elementForItem(int item, int group) const {
  const Value* found = at(items(group), item);
  return found ? *found : Value();
}

Value LMUIDescription::elementTypeForItem(int item, int group) const {
  return elementForItem(item, group)["type"];
}

void LMUIDescription::removeElementForItem(int item, int group) {
  Array* list = items(group);
  // at() also answers null for a missing list, so the erase needs no null test of its own.
  if (at(list, item)) list->erase(list->begin() + item);
}

void LMUIDescription::insertElement(Value element, int index, int group) {
  Array* list = items(group);
  // An index equal to the size is allowed and appends: with 3 items, 3 adds at the end and 4 does
  // nothing. A group without an "items" array is not given one.
  if (list && index >= 0 && size_t(index) <= list->size())
    list->insert(list->begin() + index, std::move(element));
}

int LMUIDescription::numberOfTabs() const {
  const Array* tabs = dataValue("tabs").array();
  return tabs ? int(tabs->size()) : 0;
}

Value LMUIDescription::elementForTab(int tab) const {
  const Value* found = at(dataValue("tabs").array(), tab);
  return found ? *found : Value();
}

LMUIDescription::UiType LMUIDescription::uiType() const {
  const std::string* type = dataValue("uitype").string();
  if (!type) return UI_TYPE_UNKNOWN;
  if (*type == "groupedtable") return GROUPED_TABLE;
  if (*type == "plaintable") return PLAIN_TABLE;
  if (*type == "toplevel") return TOP_LEVEL;
  return UI_TYPE_UNKNOWN;
}

bool LMUIDescription::anyItem(const std::function<bool(const Value& item)>& visit) const {
  for (int group = 0, groups = numberOfGroups(); group < groups; ++group) {
    if (const Array* list = items(group)) {
      for (const Value& item : *list) {
        if (visit(item)) return true;
      }
    }
  }
  return false;
}

bool LMUIDescription::containsActivateUi() const {
  return anyItem([](const Value& item) {
    const std::string* href = item["href"].string();
    const std::string* text = item["text"].string();
    return href && isActivateUiLink(*href) && !(text && *text == "Cancel");
  });
}

Value LMUIDescription::uiElementForRedirect() const {
  Value found;
  anyItem([&found](const Value& item) {
    const host::Dictionary* keys = item.dictionary();
    if (!keys || !keys->count("redirect")) return false;  // a null "redirect" still counts
    found = item;
    return true;
  });
  return found;
}

// --- Fetching ahead ---------------------------------------------------------------------------

namespace {

const int32_t IMAGE_PREFETCH_PRIORITY = 400;

// Queues what the fetch manager knows of url again, or what make makes; nothing when what it knows
// is fresh this run. Answers whether something was queued.
template <class Make>
bool queueUnlessFresh(LMFetchManagerLink& fetchManager, const std::string& url, int32_t priority,
                      int32_t subPriority, Make make) {
  // Data the manager already holds is queued again as the same object; make runs only for a URL it
  // doesn't know.
  LMServerDataPtr data = fetchManager.serverDataForURL(url);
  if (data && data->_freshThisSession()) return false;
  fetchManager.queueServerData(data ? data : make(), priority, subPriority);
  return true;
}

}  // namespace

void LMUIDescription::queuePrefetchItemsWithBasePriority(LMFetchManagerLink& fetchManager,
                                                         int32_t basePriority) const {
  anyItem([&fetchManager, basePriority](const Value& item) {
    const Value& prefetch = item["prefetch"];
    const std::string* href = item["href"].string();
    if (prefetch.isNull() || !href) return false;
    // A "prefetch" of 0 is not null and still queues. With basePriority 100 and "prefetch" 5, a
    // newly made page has fetch priority 105.
    const auto subPriority = int32_t(prefetch.integerValue());
    queueUnlessFresh(fetchManager, *href, basePriority, subPriority,
                     [&] { return std::make_shared<LMUIDescription>(*href, basePriority, subPriority); });
    // False even after queuing, since true would end the walk at the first linked page.
    return false;
  });
}

bool LMUIDescription::prefetchImageUrl(LMFetchManagerLink& fetchManager, const Value& url,
                                       int32_t priorityIndex) {
  const std::string* text = url.string();
  if (!text || *text == "blank") return false;
  return queueUnlessFresh(fetchManager, *text, IMAGE_PREFETCH_PRIORITY, priorityIndex,
                          [&] { return std::make_shared<LMImageData>(*text); });
}

std::vector<std::string> LMUIDescription::queuePrefetchImageUrls(LMFetchManagerLink& fetchManager) const {
  std::vector<std::string> queued;
  for (int group = 0; group < numberOfGroups(); ++group) {
    int32_t index = 0;
    for (int item = 0; item < itemsInGroup(group); ++item) {
      const Value element = elementForItem(item, group);
      const std::string* type = element["type"].string();
      // The tests run left to right, so only a banner reaches prefetchImageUrl, which does its
      // queuing as part of this condition. The index moves on only after an image is queued: of
      // three banners with the middle one fresh, the other two get 0 and 1.
      if (!type || *type != "banner" || !prefetchImageUrl(fetchManager, element["image"], index)) continue;
      // prefetchImageUrl answered true, so "image" is known to be a string here.
      queued.push_back(*element["image"].string());
      ++index;
    }
  }
  return queued;
}
