#ifndef LMTWITTERDELEGATE_H
#define LMTWITTERDELEGATE_H

#include "LMIdentityPage.h"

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

#endif
