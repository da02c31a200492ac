#include "LMWorkaroundController.h"

#include "LMTheming.h"
#include "LMUIDescription.h"

LMWorkaroundController* LMWorkaroundController::start(host::ui::View* parentView,
                                                      std::shared_ptr<LMUIDescription> popupUiDescription,
                                                      bool workarounds, LMModalPopupObserver* observer) {
  auto* host = new LMWorkaroundController(parentView, std::move(popupUiDescription), workarounds, observer);
  host->retain();  // let go when the popup has finished
  return host;
}

LMWorkaroundController::LMWorkaroundController(host::ui::View* parentView,
                                               std::shared_ptr<LMUIDescription> popupUiDescription,
                                               bool workarounds, LMModalPopupObserver* observer)
    : m_parentView(parentView),
      m_popupUiDescription(std::move(popupUiDescription)),
      m_workarounds(workarounds),
      m_observer(observer) {}

LMWorkaroundController::~LMWorkaroundController() {
  if (m_timer) host::RunLoop::main().cancelTimer(m_timer);
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMWorkaroundController::loadView() {
  setView(host::ui::make<host::ui::View>(host::Rect{10, 10, 1, 1}));
}

void LMWorkaroundController::clearWorkaroundViewTimerMethod() {}

void LMWorkaroundController::modalPopupFinished(LMModalPopupController*) {}

bool LMWorkaroundController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) {
  return LMTheming::shouldAutorotateToInterfaceOrientationStockAnswer(orientation);
}
