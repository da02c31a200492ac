#ifndef LMUIDESCRIPTION_H
#define LMUIDESCRIPTION_H

#include "LMAbstractServerData.h"

#include <string>
#include <vector>

class LMFetchManagerLink;

// A page of the service (a ".cuid" URL) as the screens show it. Its data dictionary:
//   "uitype"  "groupedtable", "plaintable" or "toplevel"
//   "title"   the page title
//   "groups"  groups, each {"title", "items": [item dictionaries]}
//   "tabs"    tab elements
//   "uidata"  the single element of a page that is not a list
//   "cache"   cache-control words, found by substring
// Every reader answers no, 0 or null when there is no data dictionary or a part of it is missing
// or of another kind than above; indexes out of range answer the same.
class LMUIDescription : public LMAbstractServerData {
 public:
  enum UiType { UI_TYPE_UNKNOWN = 0, GROUPED_TABLE = 1, PLAIN_TABLE = 2, TOP_LEVEL = 3 };

  // For the main screens; the fetch priority is priority + subPriority.
  LMUIDescription(std::string url, int32_t priority, int32_t subPriority)
      : LMUIDescription(std::move(url), priority, subPriority, MAIN_SCREENS_PAGE) {}
  LMUIDescription(std::string url, int32_t priority, int32_t subPriority, int32_t viewType);
  // A page decoded from an envelope stamped timeStamp, before it has a URL: for the main screens,
  // at the priority of a page no queue asked for.
  explicit LMUIDescription(host::Date timeStamp);

  // Cache-control words of "cache".
  bool isCacheControlInitial() const { return hasCacheWord(BASEDATA); }
  bool isCacheControlMutable() const { return hasCacheWord(MUTABLE) || isCacheControlNoCache(); }
  bool isCacheControlUpdateGlobalNav() const { return hasCacheWord(UPDATE_GLOBAL_NAV); }
  bool isCacheControlUpdatePlayerData() const { return hasCacheWord(UPDATE_USER_DATA); }
  bool isCacheControlSwitchedUser() const { return hasCacheWord(SWITCHED_USER); }
  bool isCacheControlNoCache() const { return hasCacheWord(NO_CACHE); }

  int numberOfGroups() const;
  host::Value titleForGroup(int group) const;
  int itemsInGroup(int group) const;
  // The item dictionary; null when there is none.
  host::Value elementForItem(int item, int group) const;
  host::Value elementTypeForItem(int item, int group) const;
  // Change the group's items in place; an index outside them changes nothing.
  void removeElementForItem(int item, int group);
  void insertElement(host::Value element, int index, int group);

  int numberOfTabs() const;
  host::Value elementForTab(int tab) const;
  host::Value flatUIElement() const { return dataValue("uidata"); }
  host::Value viewTitle() const { return dataValue("title"); }
  UiType uiType() const;
  bool uiTypeAsTableViewStyle() const { return uiType() == GROUPED_TABLE; }

  // Whether an item other than one labelled "Cancel" links to opening the client's screens.
  bool containsActivateUi() const;
  // The first item, in order, that carries "redirect"; null when none does.
  host::Value uiElementForRedirect() const;

  // Fetching ahead through the client's fetch manager. The pages linked by the items that carry
  // "prefetch" and "href", at basePriority plus the "prefetch" number; pages fresh this run are
  // left alone.
  void queuePrefetchItemsWithBasePriority(LMFetchManagerLink& fetchManager, int32_t basePriority) const;
  // The "image" of every "banner" item, numbered from 0 in each group; answers the URLs queued.
  std::vector<std::string> queuePrefetchImageUrls(LMFetchManagerLink& fetchManager) const;
  // Queues the image at the image prefetch priority plus priorityIndex; answers false for a
  // missing or "blank" URL and for an image fresh this run.
  static bool prefetchImageUrl(LMFetchManagerLink& fetchManager, const host::Value& url,
                               int32_t priorityIndex);

 private:
  // The cache-control words, by their bits in m_dataNotes: the words "cache" holds are noted
  // whenever the data dictionary is set, as they are asked for several times per page fetched.
  enum CacheWord { BASEDATA, MUTABLE, UPDATE_GLOBAL_NAV, UPDATE_USER_DATA, SWITCHED_USER, NO_CACHE };

  bool hasCacheWord(CacheWord word) const { return m_dataNotes >> word & 1; }
  void mainDataDictionaryChanged() override;
  // The group's items; null when there are none.
  const host::Array* items(int group) const;
  host::Array* items(int group);
  // Calls visit for every item of every group, in order, until it answers true.
  bool anyItem(const std::function<bool(const host::Value& item)>& visit) const;
};

#endif
