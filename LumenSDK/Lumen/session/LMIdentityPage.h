#ifndef LMIDENTITYPAGE_H
#define LMIDENTITYPAGE_H

#include "LMUIDescription.h"

#include <memory>
#include <string>

// The page of a url that tells the service of a linked identity (priority 10, subpriority 0), for
// the screens of viewType. Its address carries the identity's token, so it is never cached nor kept
// in a persisted queue.
inline std::shared_ptr<LMUIDescription> identityPageDescription(
    const std::string& url, int32_t viewType = LMAbstractServerData::MAIN_SCREENS_PAGE) {
  auto page = std::make_shared<LMUIDescription>(url, 10, 0, viewType);
  page->set_doNotCacheOverride(true);
  return page;
}

#endif
