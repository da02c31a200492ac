/*
 * Shows a modal popup after a delay, with an invisible 1 by 1 placeholder view in the parent until
 * then. Loading the placeholder starts a timer, and its callback swaps the placeholder for the
 * popup. The controller holds a reference to itself from start until the popup finishes or abandon
 * is called, so the pointer start returns owns nothing.
 */
#include "LMWorkaroundController.h"

#include "LMPrivateSession.h"
#include "LMTheming.h"

#include <utility>

LMWorkaroundController* LMWorkaroundController::start(LMScreenParts& parts, host::ui::View* parentView,
                                                      std::shared_ptr<LMUIDescription> popupUiDescription,
                                                      bool workarounds, LMModalPopupObserver* observer) {
  host::ui::Ref<LMWorkaroundController> host(
      new LMWorkaroundController(parts, parentView, std::move(popupUiDescription), workarounds, observer));
  host->m_keptAlive = host;
  parentView->addSubview(host->view());
  return host.get();
}

LMWorkaroundController::LMWorkaroundController(LMScreenParts& parts, host::ui::View* parentView,
                                               std::shared_ptr<LMUIDescription> popupUiDescription,
                                               bool workarounds, LMModalPopupObserver* observer)
    : m_parts(parts),
      m_parentView(parentView),
      m_popupUiDescription(std::move(popupUiDescription)),
      m_workarounds(workarounds),
      m_observer(observer) {}

LMWorkaroundController::~LMWorkaroundController() {
  // The timer's callback captures this, so it must not fire after destruction.
  if (m_timer) host::RunLoop::main().cancelTimer(m_timer);
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMWorkaroundController::loadView() {
  auto placeholder = host::ui::make<host::ui::View>(host::Rect{10, 10, 1, 1});
  placeholder->setAlpha(0);
  placeholder->setUserInteractionEnabled(false);
  placeholder->setTransform(m_parts.session().workaroundTransformForCurrentDeviceOrientation());
  placeholder->setNeedsDisplay();
  setView(placeholder);
  m_timer = host::RunLoop::main().addTimer(int64_t(POPUP_DELAY_SECONDS * 1e6), false,
                                           [this] { clearWorkaroundViewTimerMethod(); });
}

void LMWorkaroundController::clearWorkaroundViewTimerMethod() {
  // The one-shot timer has fired; clearing its id keeps abandon and the destructor from cancelling
  // it.
  m_timer = 0;
  view()->removeFromSuperview();
  m_popup = LMModalPopupController::create(m_parts, m_popupUiDescription, m_parentView, true, this);
}

void LMWorkaroundController::modalPopupFinished(LMModalPopupController& popup) {
  // The observer is told first, while m_popup still holds the popup.
  if (m_observer) m_observer->modalPopupFinished(popup);
  letGo();
}

void LMWorkaroundController::abandon() {
  if (!m_keptAlive) return;  // its popup has finished
  // Cleared first, so that nothing the popup does while being abandoned reaches the observer.
  m_observer = nullptr;
  if (m_timer) host::RunLoop::main().cancelTimer(std::exchange(m_timer, 0));
  if (m_popup) m_popup->abandon();
  if (isViewLoaded()) view()->removeFromSuperview();
  letGo();
}

void LMWorkaroundController::letGo() {
  m_popup = nullptr;
  // Must precede the release of m_keptAlive, which may be the last reference, so that the object
  // outlasts the method running on it.
  autorelease();
  m_keptAlive = nullptr;
}

bool LMWorkaroundController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(m_parts.session(), orientation);
}
