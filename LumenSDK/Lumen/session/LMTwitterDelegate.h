#ifndef LMTWITTERDELEGATE_H
#define LMTWITTERDELEGATE_H

#include "LMUIDescription.h"

#include <memory>
#include <string>

// What a navigation controller does for the session's Twitter flows: the service's Twitter pages.
class LMTwitterDelegate {
 public:
  virtual ~LMTwitterDelegate() = default;
  // Reload the page now shown.
  virtual void twitterSessionRequiredPageRefresh() = 0;
  // Show this page in place of the one shown, bypassing the cache.
  virtual void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) = 0;
  // Load and show this page: it tells the service of the player's Twitter identity.
  virtual void twitterUserLogin(const std::string& url) = 0;
};

// The page of a url that tells the service of a linked identity (priority 10, subpriority 0). Its
// address carries the identity's token, so it is never cached nor kept in a persisted queue.
inline std::shared_ptr<LMUIDescription> identityPageDescription(const std::string& url) {
  auto page = std::make_shared<LMUIDescription>(url, 10, 0);
  page->set_doNotCacheOverride(true);
  return page;
}

#endif
