#ifndef LUMEN_TESTS_NAVCONTROLLERPROBE_H
#define LUMEN_TESTS_NAVCONTROLLERPROBE_H

// What the tests look at inside the navigation controllers that the client never reads: the push
// notice each keeps while it is up.

#include "LMGlobalNavController.h"
#include "LMPadTabController.h"

#include <optional>
#include <string>

struct NavControllerProbe {
  static const std::optional<std::string>& pendingNoticeUrlString(const LMGlobalNavController& controller) {
    return controller.m_pendingNoticeUrlString;
  }
  static host::ui::AlertView* noticeAlert(const LMPadTabController& controller) {
    return controller.m_noticeAlert.get();
  }
};

#endif
