#ifndef LMTESTUIVIEWCONTROLLER_H
#define LMTESTUIVIEWCONTROLLER_H

#include "LMAnimationHold.h"

#include <host/AffineTransform.h>
#include <host/NotificationCenter.h>
#include <host/ui/Animation.h>
#include <host/ui/ViewController.h>

class LMPrivateSession;

// A transparent 320 x 480 host straight on the top window that turns with the device, for views
// the client puts there outside its screens (nothing else turns the window's views). The layout is
// fixed to the session's orientation at creation; every turn is computed against it. A host let go
// mid-turn lives on until its turn has ended. Main thread.
class LMTestUIViewController : public host::ui::ViewController, public host::ui::AnimationDelegate {
 public:
  static const char* const ROTATION_ANIMATION;  // "test"

  // Places the view on the top window, in front; session must outlive the host.
  explicit LMTestUIViewController(LMPrivateSession& session);
  ~LMTestUIViewController() override;

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation) override { return true; }
  void didRotateFromInterfaceOrientation(host::InterfaceOrientation previous) override;
  void animationDidStop(const std::string& name, bool finished, void* context) override;

  // The device's orientation notice: every value (face up and down included) counts as a turn.
  void didRotate(const host::Notification& notification);
  // The turn from the starting layout to the session's current device orientation; the starting
  // landscape row is the one of the initial orientation.
  host::AffineTransform workaroundTransformForCurrentDeviceOrientation(bool initialIsLandscape) const;
  // The same rectangle for every orientation and device.
  static host::Rect rectForOrientation(int orientation);

  int currentOrientation() const { return m_currentOrientation; }
  int initialOrientation() const { return m_initialOrientation; }

 private:
  LMPrivateSession& m_session;
  int m_currentOrientation;
  int m_initialOrientation;
  LMAnimationHold m_animationHold{*this};
};

#endif
