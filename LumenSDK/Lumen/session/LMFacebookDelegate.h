#ifndef LMFACEBOOKDELEGATE_H
#define LMFACEBOOKDELEGATE_H

#include "LMIdentityPage.h"

#include <string>

// What a navigation controller does for the session's Facebook flows: the service's Facebook
// pages. The page that tells the service of the identity carries the access token: make it with
// identityPageDescription, so that it is never cached.
class LMFacebookDelegate {
 public:
  virtual ~LMFacebookDelegate() = default;
  // Reload the page now shown.
  virtual void facebookSessionRequiredPageRefresh() = 0;
  // Show this page in place of the one shown, bypassing the cache.
  virtual void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) = 0;
  // Load and show this page: it tells the service of the player's Facebook identity.
  virtual void facebookUserLogin(const std::string& url) = 0;
  // Tell the player that what the publish dialog showed was published (the page shown is reloaded
  // next).
  virtual void facebookDidPublish() = 0;
};

#endif
