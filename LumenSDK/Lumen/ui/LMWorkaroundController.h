#ifndef LMWORKAROUNDCONTROLLER_H
#define LMWORKAROUNDCONTROLLER_H

#include "LMModalPopupController.h"

#include <host/RunLoop.h>
#include <host/ui/ViewController.h>

#include <memory>

// Starts a popup notification from a view of its own: an invisible view turned to the device
// orientation waits a moment on the parent before the popup is made. The host keeps itself alive
// until its popup has finished (its creator does not hold it), passes the end on to its observer
// and then goes. Main thread.
class LMWorkaroundController : public host::ui::ViewController, public LMModalPopupObserver {
 public:
  static constexpr double POPUP_DELAY_SECONDS = 0.2;

  // parentView and observer are not owned; the client's parts must outlive the host. The host's
  // view goes on the parent at once.
  static LMWorkaroundController* start(LMScreenParts& parts, host::ui::View* parentView,
                                       std::shared_ptr<LMUIDescription> popupUiDescription, bool workarounds,
                                       LMModalPopupObserver* observer);
  ~LMWorkaroundController() override;

  // (10, 10, 1, 1), invisible, taking no touches, turned to the device orientation.
  void loadView() override;
  // Takes the host's view away and makes the popup (with workarounds, whatever the host was given).
  void clearWorkaroundViewTimerMethod();
  // The popup ended: tells the observer, then lets the host go after the current event.
  void modalPopupFinished(LMModalPopupController& popup) override;
  // The client is going: the host and its popup go at once (see LMModalPopupController::abandon),
  // telling nobody.
  void abandon();
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;

  bool workarounds() const { return m_workarounds; }

 private:
  LMWorkaroundController(LMScreenParts& parts, host::ui::View* parentView,
                         std::shared_ptr<LMUIDescription> popupUiDescription, bool workarounds,
                         LMModalPopupObserver* observer);

  LMScreenParts& m_parts;
  host::ui::View* m_parentView;
  std::shared_ptr<LMUIDescription> m_popupUiDescription;
  bool m_workarounds;
  LMModalPopupObserver* m_observer;
  host::RunLoop::TimerId m_timer = 0;
  host::ui::Ref<LMModalPopupController> m_popup;
  host::ui::Ref<LMWorkaroundController> m_keptAlive;  // until the popup has finished

  void letGo();
};

#endif
