#ifndef LMPULLTABSESSIONLINK_H
#define LMPULLTABSESSIONLINK_H

#include "LMPullTabViewController.h"
#include "LMSessionLinks.h"

// The pull-in overlay's controller as the session's pull-in part owns it: made from the part's
// request on the top window, it passes the part's calls on and tells it when the overlay has gone.
class LMPullTabSessionLink : public LMPullTabLink, public LMPullTabViewControllerDelegate {
 public:
  // Makes overlays the session's (before the session is made), made with the client's parts.
  static void installInSession(LMScreenParts& parts);

  LMPullTabSessionLink(LMScreenParts& parts, LMPullTabRequest request);

  void setTwoStageMode(bool twoStage) override { m_controller->setTwoStageMode(twoStage); }
  void setLeaderboardId(const std::string& leaderboardId) override {
    m_controller->setLeaderboardId(leaderboardId);
  }
  void deactivateWithAnimation(bool animated) override { m_controller->deactivateWithAnimation(animated); }
  void resetLumenPullTabState() override { m_controller->resetLumenPullTabState(); }
  void userSignedInChange() override { m_controller->userSignedInChange(); }
  host::ui::ViewController* viewController() const override { return m_controller.get(); }
  void onPullTabViewControllerDeactivated() override;

  LMPullTabViewController& controller() const { return *m_controller; }

 private:
  std::function<void()> m_deactivated;
  host::ui::Ref<LMPullTabViewController> m_controller;
};

#endif
