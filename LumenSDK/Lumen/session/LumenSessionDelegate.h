#ifndef LUMENSESSIONDELEGATE_H
#define LUMENSESSIONDELEGATE_H

#include <string>

// What the client tells the host application. Every operation is optional: the defaults do
// nothing, which is what a host that leaves one out gets. The session holds the delegate without
// owning it; the host keeps it alive while the client may call it.
class LumenSessionDelegate {
 public:
  virtual ~LumenSessionDelegate() = default;

  // The client's screens are gone (also after deactivateLumenUI with no screen open, and after a
  // challenge-results dialog that did not open them).
  virtual void lumenUiDeactivated() {}
  // The service accepted the start of a challenge; the screens are closed already. gameConfig is
  // the challenge's stored game configuration ("" when none is stored).
  virtual void challengeStartedWithGameConfig(const std::string& gameConfig) { (void)gameConfig; }
  // On tablets: the side bar's popovers opened (true) or closed (false).
  virtual void lumeniPadPopoversActivated(bool activated) { (void)activated; }
  // The full-screen splash dialog ended; true when its "okbutton" was pressed. Nothing opens that
  // dialog, so no delegate hears this.
  virtual void splashScreenFinishedWithActivateLumen(bool activate) { (void)activate; }
};

#endif
