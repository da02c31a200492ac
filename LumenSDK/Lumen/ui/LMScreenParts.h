#ifndef LMSCREENPARTS_H
#define LMSCREENPARTS_H

#include <functional>

class LMClientSettings;
class LMDataStore;
class LMLoginHandler;
class LMPrivateSession;
class LMSessionFacebook;
class LMSessionForms;
struct LMSessionLinks;
class LMSessionTwitter;
class LMTheming;

// The parts of the client the screens work with, each made on first use by the client that owns
// them (LumenClient), and the client's settings. The screens hand it to every controller and view
// they make, which keep it for their lifetime; a view on a hot drawing path keeps the theme itself.
class LMScreenParts {
 public:
  virtual LMPrivateSession& session() = 0;
  // The parts that do the session's Facebook, Twitter and form work.
  virtual LMSessionFacebook& sessionFacebook() = 0;
  virtual LMSessionTwitter& sessionTwitter() = 0;
  virtual LMSessionForms& sessionForms() = 0;
  virtual LMTheming& theming() = 0;
  virtual LMDataStore& dataStore() = 0;
  virtual LMLoginHandler& loginHandler() = 0;
  virtual const LMClientSettings& settings() const = 0;
  // The links through which the session drives the parts above it (fetch manager, player, ...),
  // and where the screens install themselves.
  virtual LMSessionLinks& sessionLinks() = 0;
  // For a holder that may outlive the client: answers the client's Facebook and Twitter parts
  // while each is made, null before and once the client has gone.
  struct SocialParts {
    LMSessionFacebook* facebook = nullptr;
    LMSessionTwitter* twitter = nullptr;
  };
  using MadeSocialParts = std::function<SocialParts()>;
  virtual MadeSocialParts madeSocialParts() = 0;

 protected:
  ~LMScreenParts() = default;
};

#endif
