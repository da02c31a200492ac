#ifndef LMMODALPOPUPCONTROLLER_H
#define LMMODALPOPUPCONTROLLER_H

#include "LMAnimationHold.h"
#include "LMSkinnedView.h"
#include "LMUIDescription.h"

#include <host/NotificationCenter.h>
#include <host/ui/Animation.h>
#include <host/ui/ViewController.h>

#include <memory>
#include <optional>
#include <string>

class LMModalPopupController;

// Told when a popup has gone, so that the next one can show.
class LMModalPopupObserver {
 public:
  virtual ~LMModalPopupObserver() = default;
  virtual void modalPopupFinished(LMModalPopupController& popup) = 0;
};

// Told of a touch on the popup.
class LMModalPopupViewDelegate {
 public:
  virtual ~LMModalPopupViewDelegate() = default;
  virtual void popupViewClose() = 0;
};

// The popup's skinned view: a touch anywhere on it closes the popup.
class LMModalPopupView : public LMSkinnedView {
 public:
  LMModalPopupView(LMScreenParts& parts, host::Dictionary uiElement,
                   std::optional<host::Dictionary> skinDescription);

  LMModalPopupViewDelegate* popupDelegate() const { return m_popupDelegate; }
  // Not owned.
  void setPopupDelegate(LMModalPopupViewDelegate* delegate) { m_popupDelegate = delegate; }

  void touchesBegan(const host::ui::TouchSet& touches, host::ui::Event* event) override;

 private:
  LMModalPopupViewDelegate* m_popupDelegate = nullptr;
};

// A short notice that pops up at a corner of the screen, stays two seconds, slides away and then
// tells its observer. A touch slides it away at once. It lies straight on the parent (usually the
// top window, which never turns): with workarounds it turns itself with the session's transform
// for the current device orientation, and it follows the session's orientation notices.
//
// Whoever makes a popup need not hold it: it keeps itself alive until it has told its observer.
// Main thread only.
class LMModalPopupController : public host::ui::ViewController,
                               public LMModalPopupViewDelegate,
                               public host::ui::AnimationDelegate {
 public:
  // The animation chain, in order.
  static constexpr const char* GROW_ANIMATION = "step_1";
  static constexpr const char* SETTLE_ANIMATION = "step_2";
  static constexpr const char* PAUSE_ANIMATION = "step_3";
  static constexpr const char* RESTORE_ANIMATION = "step_4";
  static constexpr const char* SLIDE_ANIMATION = "step_5";
  // How long the popup stays before it slides away, and how far it slides.
  static constexpr double PAUSE_SECONDS = 2.0;
  static constexpr float SLIDE_DISTANCE = 60;

  // The popup, added to parentView (not owned) and started; observer is not owned. A description
  // without data shows nothing: such a popup tells its observer on the next turn that it finished,
  // so that a queue of popups never waits for it. The client's parts must outlive the popup.
  static host::ui::Ref<LMModalPopupController> create(LMScreenParts& parts,
                                                      std::shared_ptr<LMUIDescription> description,
                                                      host::ui::View* parentView, bool workarounds,
                                                      LMModalPopupObserver* observer);
  ~LMModalPopupController() override;

  // Where a popup of that size turned by turn has its centre in a window of that size: at the
  // middle of the interface's bottom edge, its box whole in the window. It grows and shrinks
  // about its centre, so whatever its size it stands there once grown.
  static host::Point centreInWindow(host::Size window, host::Size popup, const host::AffineTransform& turn);

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;

  // A touch: the popup slides away now.
  void popupViewClose() override;
  // The client is going: the popup leaves the parent at once, its chain ends where it is, and it
  // tells nobody and hears no more notices, so that nothing of the client's parts is reached again.
  void abandon();
  void animationDidStop(const std::string& name, bool finished, void* context) override;

  // The session's orientation notices: hidden while the device turns, then shown again, placed and
  // turned for the new orientation. The animation chain goes on meanwhile.
  void willRotate(const host::Notification& notification);
  void didRotate(const host::Notification& notification);

  const std::shared_ptr<LMUIDescription>& currentUIDescription() const { return m_currentUIDescription; }
  LMModalPopupView* popupView() const;
  host::ui::View* parentView() const { return m_parentView; }
  bool useWorkarounds() const { return m_useWorkarounds; }
  LMModalPopupObserver* observer() const { return m_observer; }
  // Not owned; null tells nobody.
  void setObserver(LMModalPopupObserver* observer) { m_observer = observer; }
  // Once the sliding step has begun.
  bool isDismissed() const { return m_dismissed; }

 private:
  LMModalPopupController(LMScreenParts& parts, std::shared_ptr<LMUIDescription> description,
                         host::ui::View* parentView, bool workarounds, LMModalPopupObserver* observer);

  LMScreenParts& m_parts;
  std::shared_ptr<LMUIDescription> m_currentUIDescription;
  host::ui::View* m_parentView;
  bool m_useWorkarounds;
  LMModalPopupObserver* m_observer;
  bool m_dismissed = false;
  host::AffineTransform m_turn;  // the workaround transform the popup is turned by
  LMAnimationHold m_animationHold{*this};

  host::AffineTransform currentTurn() const;
  // Shows the popup on the parent and starts the chain; without a view reports at once.
  void start();
  // The natural size, at the interface's bottom edge (centreInWindow), in front on the parent.
  void placeForCurrentOrientation();
  // T followed by a scale of scale (none for no change), alpha, after delay seconds.
  void animateStep(const char* name, std::optional<float> scale, float alpha, double delay = 0);
  void slideAway(bool fromCurrentState);
  void finish();
};

#endif
