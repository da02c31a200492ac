#ifndef LMSCREENPARTS_H
#define LMSCREENPARTS_H

class LMClientSettings;
class LMDataStore;
class LMLoginHandler;
class LMPrivateSession;
class LMTheming;

// The parts of the client the screens work with, each made on first use by the client that owns
// them (LumenClient), and the client's settings. The screens hand it to every controller and view
// they make, which keep it for their lifetime; a view on a hot drawing path keeps the theme itself.
class LMScreenParts {
 public:
  virtual LMPrivateSession& session() = 0;
  virtual LMTheming& theming() = 0;
  virtual LMDataStore& dataStore() = 0;
  virtual LMLoginHandler& loginHandler() = 0;
  virtual const LMClientSettings& settings() const = 0;

 protected:
  ~LMScreenParts() = default;
};

#endif
