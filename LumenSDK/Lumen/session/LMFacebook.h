#ifndef LMFACEBOOK_H
#define LMFACEBOOK_H

#include <host/Facebook.h>

class LMClientSettings;

// The client's Facebook session object: the platform's Facebook client on the hosts of the client's
// settings, with a log-out of its own. While a dialog is open it stays above the popovers a tablet
// controller rebuilds after a rotation ("LMPopoverRecreatedPostOrientationChange"). Main thread
// only.
class LMFacebook : public host::Facebook {
 public:
  explicit LMFacebook(const LMClientSettings& settings);
  ~LMFacebook() override;

  // Keeps delegate (not owned) as the session delegate; unless onClientOnly, tells Facebook to
  // expire the session (not waiting for its answer); drops the token, deletes the log-in host's
  // cookies (the HTTP client's and the pages', waiting until no page can see them) and tells the
  // delegate it logged out.
  void logout(host::FacebookSessionDelegate* delegate, bool onClientOnly);
};

#endif
